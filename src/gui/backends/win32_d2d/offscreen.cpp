/*
 * Paints into memory rather than a window. create starts COM and makes a Direct2D factory, a WIC
 * bitmap of the scaled pixel size, and a render target that draws into that bitmap. render clears
 * the bitmap, paints through a D2DPainter that shares the Impl's resource cache, and ends the
 * draw. It then locks the bitmap and turns its premultiplied BGRA rows into straight-alpha RGBA.
 * Impl owns every object and releases the COM interfaces before COM is uninitialised; render_image
 * is a one-shot use at scale 1.
 */
#include "gui/backends/win32_d2d/offscreen.h"

#include <windows.h>

#include <d2d1.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>

#include "gui/backends/win32_d2d/com_ptr.h"
#include "gui/backends/win32_d2d/d2d_painter.h"

namespace tindrale::gui::backends {

struct D2DOffscreen::Impl {
    // Set only when CoInitializeEx succeeded (S_FALSE counts), so the destructor balances exactly
    // the initialisation this object made.
    bool com = false;
    UINT width = 0, height = 0;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<IWICImagingFactory> wic;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    D2DResources resources;

    // Interfaces are released before CoUninitialize, the target before the bitmap and factories,
    // so no COM object outlives the apartment.
    ~Impl() {
        target.Reset();
        bitmap.Reset();
        wic.Reset();
        d2d.Reset();
        if (com) CoUninitialize();
    }
};

D2DOffscreen::D2DOffscreen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
D2DOffscreen::~D2DOffscreen() = default;

Result<std::unique_ptr<D2DOffscreen>, Win32GuiError> D2DOffscreen::create(Size size, float scale) {
    // A non-finite, zero or negative scale falls back to 1.
    if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
    auto impl = std::make_unique<Impl>();
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    impl->com = SUCCEEDED(init);
    // Window pixels to device pixels, rounded and kept within 1..16384: 100.4 at scale 1.5 gives
    // round(150.6) = 151, and a non-finite size gives 1.
    auto pixels = [scale](float v) {
        const float p = std::isfinite(v) ? std::round(v * scale) : 1.0f;
        return static_cast<UINT>(std::clamp(p, 1.0f, 16384.0f));
    };
    impl->width = pixels(size.width);
    impl->height = pixels(size.height);
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                   reinterpret_cast<void**>(impl->d2d.GetAddressOf()));
    if (FAILED(hr)) return err(Win32GuiError{"D2D1CreateFactory", hr});
    hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&impl->wic));
    if (FAILED(hr)) return err(Win32GuiError{"CoCreateInstance(WICImagingFactory)", hr});
    hr = impl->wic->CreateBitmap(impl->width, impl->height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                 &impl->bitmap);
    if (FAILED(hr)) return err(Win32GuiError{"IWICImagingFactory::CreateBitmap", hr});
    // The DPI is 96 × scale so painters draw in window pixels: at scale 2 a 10-pixel line covers
    // 20 bitmap pixels. Premultiplied alpha matches the PBGRA bitmap.
    const auto props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        96 * scale, 96 * scale);
    hr = impl->d2d->CreateWicBitmapRenderTarget(impl->bitmap.Get(), props, &impl->target);
    if (FAILED(hr)) return err(Win32GuiError{"ID2D1Factory::CreateWicBitmapRenderTarget", hr});
    return std::unique_ptr<D2DOffscreen>(new D2DOffscreen(std::move(impl)));
}

Image D2DOffscreen::render(const std::function<void(Painter&)>& paint) {
    Impl& m = *impl_;
    m.target->BeginDraw();
    m.target->SetTransform(D2D1::Matrix3x2F::Identity());
    m.target->Clear(D2D1::ColorF(0, 0, 0, 0));
    {
        // The painter is scoped so it is gone before EndDraw.
        D2DPainter painter(m.target.Get(), m.d2d.Get(), m.resources);
        paint(painter);
    }
    // A failed draw gives an empty Image rather than partial pixels.
    if (FAILED(m.target->EndDraw())) return {};

    Image image;
    WICRect all{0, 0, static_cast<INT>(m.width), static_cast<INT>(m.height)};
    ComPtr<IWICBitmapLock> lock;
    if (FAILED(m.bitmap->Lock(&all, WICBitmapLockRead, &lock))) return {};
    UINT stride = 0, bytes = 0;
    BYTE* data = nullptr;
    // Every row read must stay inside the locked buffer: the stride has to cover width × 4 bytes,
    // and stride × height must fit in the bytes returned.
    if (FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&bytes, &data)) || !data ||
        static_cast<std::size_t>(stride) * m.height > bytes || stride < m.width * 4) {
        return {};
    }
    image.width = m.width;
    image.height = m.height;
    image.rgba.resize(static_cast<std::size_t>(m.width) * m.height * 4);
    for (UINT y = 0; y < m.height; ++y) {
        const BYTE* row = data + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * m.width * 4;
        for (UINT x = 0; x < m.width; ++x) {
            const BYTE b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
            // Undoes premultiplication with rounding: c = 64, a = 128 gives (16320 + 64) / 128 =
            // 128. min caps channels that exceed alpha, and zero alpha gives zero.
            auto straight = [a](BYTE c) {
                return a == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
            };
            // BGRA in the bitmap becomes RGBA in the image.
            out[x * 4] = straight(r);
            out[x * 4 + 1] = straight(g);
            out[x * 4 + 2] = straight(b);
            out[x * 4 + 3] = a;
        }
    }
    return image;
}

Image render_image(Size size, const std::function<void(Painter&)>& paint) {
    // Any failure in create (COM, Direct2D or WIC) becomes an empty image.
    auto offscreen = D2DOffscreen::create(size);
    if (!offscreen) return {};
    return (*offscreen)->render(paint);
}

}  // namespace tindrale::gui::backends
