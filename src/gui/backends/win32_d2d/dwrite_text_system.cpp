/*
 * Lays out text with DirectWrite. Fonts are registered as byte spans kept in memory and served to
 * an isolated factory through custom file and collection loaders, and their fonts become
 * DWriteFace objects whose ascent, descent, kerning and mark data are read from the OpenType
 * tables. layout looks in a cache and otherwise calls shape, which splits the text into paragraphs
 * and converts each to UTF-16 with bidi levels. It then itemizes each paragraph into face runs,
 * asking fallback for characters the primary face lacks, and shape_paragraph turns those runs into
 * glyphs whose advances are in the primary face's design units. shape breaks each paragraph into
 * lines by summed advances, orders each line's glyphs visually, groups them into per-face segments
 * and scales them to pixels.
 */
#include "gui/backends/win32_d2d/dwrite_text_system.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cmath>
#include <functional>

#include "common/utf.h"
#include "gui/backends/bidi.h"
#include "gui/backends/default_ignorable.h"
#include "gui/backends/font_fallback.h"
#include "gui/backends/text_lines.h"
#include "gui/text_bounds.h"

namespace tindrale::gui::backends {

namespace {

// The locale passed to every analysis and shaping call, and the one preferred when reading
// localized font names.
constexpr wchar_t kLocale[] = L"en-us";

// A minimal reference count for the COM objects DirectWrite calls back into.
template <class Interface>
class ComObject : public Interface {
public:
    // The count starts at 1, so an object made with new already holds one reference: callers hand
    // it out as it is or attach it to a ComPtr, and the last Release deletes it.
    virtual ~ComObject() = default;
    // Answers only IUnknown and Interface, giving the same pointer for both and adding the
    // reference COM requires; for any other interface it sets *out to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Atomic, so concurrent AddRef and Release calls still keep a correct count.
    std::atomic<ULONG> refs_{1};
};

// Font files are the registered byte spans; a key is the span's index.
class MemoryFileStream final : public ComObject<IDWriteFontFileStream> {
public:
    // Holds a view of the registered bytes, not a copy. Reads hand out pointers straight into
    // them, so ReleaseFileFragment has nothing to free.
    explicit MemoryFileStream(std::span<const std::uint8_t> data) : data_(data) {}
    HRESULT STDMETHODCALLTYPE ReadFileFragment(const void** start, UINT64 offset, UINT64 size, void** context) override {
        *context = nullptr;
        // offset is checked first, so size is compared with size - offset and offset + size never
        // has to be formed. For example, with 100 bytes, offset 90 and size 20 fail because 20 >
        // 10.
        if (offset > data_.size() || size > data_.size() - offset) {
            *start = nullptr;
            return E_FAIL;
        }
        *start = data_.data() + offset;
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseFileFragment(void*) override {}
    HRESULT STDMETHODCALLTYPE GetFileSize(UINT64* size) override {
        *size = data_.size();
        return S_OK;
    }
    // Bytes in memory have no modification time, so 0 is reported.
    HRESULT STDMETHODCALLTYPE GetLastWriteTime(UINT64* time) override {
        *time = 0;
        return S_OK;
    }

private:
    std::span<const std::uint8_t> data_;
};

class MemoryFileLoader final : public ComObject<IDWriteFontFileLoader> {
public:
    // Index i of this list is the key of the i-th registered font. Entries are only appended, so
    // keys stay valid.
    std::vector<std::span<const std::uint8_t>> files;
    // The key must be exactly a 4-byte index inside the list, else the result is E_INVALIDARG with
    // *out null. The new stream's initial reference goes to the caller.
    HRESULT STDMETHODCALLTYPE CreateStreamFromKey(const void* key, UINT32 key_size, IDWriteFontFileStream** out) override {
        *out = nullptr;
        std::uint32_t index = 0;
        if (key_size != sizeof index) return E_INVALIDARG;
        std::memcpy(&index, key, sizeof index);
        if (index >= files.size()) return E_INVALIDARG;
        *out = new MemoryFileStream(files[index]);
        return S_OK;
    }
};

// A collection of one registered file.
class OneFileEnumerator final : public ComObject<IDWriteFontFileEnumerator> {
public:
    // The factory and loader are kept as raw pointers and not reference-counted by the enumerator.
    OneFileEnumerator(IDWriteFactory* factory, IDWriteFontFileLoader* loader, std::uint32_t index)
        : factory_(factory), loader_(loader), index_(index) {}
    // Yields one file. The first call creates a font file reference keyed by the index through the
    // custom loader and reports it; every later call reports no current file. done_ is set before
    // the attempt, so a failure is not retried.
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_current) override {
        *has_current = FALSE;
        if (done_) return S_OK;
        done_ = true;
        HRESULT hr = factory_->CreateCustomFontFileReference(&index_, sizeof index_, loader_, &current_);
        if (FAILED(hr)) return hr;
        *has_current = TRUE;
        return S_OK;
    }
    // Before a successful MoveNext current_ is empty and this returns E_FAIL; otherwise it adds a
    // reference for the caller.
    HRESULT STDMETHODCALLTYPE GetCurrentFontFile(IDWriteFontFile** file) override {
        *file = current_.Get();
        if (!*file) return E_FAIL;
        (*file)->AddRef();
        return S_OK;
    }

private:
    IDWriteFactory* factory_;
    IDWriteFontFileLoader* loader_;
    std::uint32_t index_;
    bool done_ = false;
    ComPtr<IDWriteFontFile> current_;
};

class OneFileCollectionLoader final : public ComObject<IDWriteFontCollectionLoader> {
public:
    explicit OneFileCollectionLoader(IDWriteFontFileLoader* loader) : loader_(loader) {}
    // The collection key is the same 4-byte file index. It is not checked against the list here;
    // the file loader checks it when the stream is created.
    HRESULT STDMETHODCALLTYPE CreateEnumeratorFromKey(IDWriteFactory* factory, const void* key, UINT32 key_size,
                                                      IDWriteFontFileEnumerator** out) override {
        *out = nullptr;
        std::uint32_t index = 0;
        if (key_size != sizeof index) return E_INVALIDARG;
        std::memcpy(&index, key, sizeof index);
        *out = new OneFileEnumerator(factory, loader_, index);
        return S_OK;
    }

private:
    IDWriteFontFileLoader* loader_;
};

// The script runs of a paragraph, as DirectWrite's analyzer reports them.
class ScriptAnalysis final : public ComObject<IDWriteTextAnalysisSource>, public IDWriteTextAnalysisSink {
public:
    // A stretch of UTF-16 units that share one script analysis.
    struct Run {
        UINT32 begin = 0, length = 0;
        DWRITE_SCRIPT_ANALYSIS analysis{};
    };
    // Only views the text, so the string must outlive every use of this object.
    explicit ScriptAnalysis(std::u16string_view text) : text_(text) {}
    std::vector<Run> runs;

    // One object serves as both the analysis source and the sink. The sink interface is resolved
    // here and every other interface by the base, and AddRef and Release below forward to the
    // single base count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == __uuidof(IDWriteTextAnalysisSink)) {
            *out = static_cast<IDWriteTextAnalysisSink*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject<IDWriteTextAnalysisSource>::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ComObject<IDWriteTextAnalysisSource>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ComObject<IDWriteTextAnalysisSource>::Release(); }

    // Source.
    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        // Hands out the rest of the paragraph from position onward; at or past the end it gives a
        // null, empty span.
        if (position >= text_.size()) {
            *text = nullptr;
            *length = 0;
        } else {
            *text = reinterpret_cast<const WCHAR*>(text_.data()) + position;
            *length = static_cast<UINT32>(text_.size() - position);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        // The text before position is every unit from the start up to it; position 0 or one past
        // the end gives nothing.
        if (position == 0 || position > text_.size()) {
            *text = nullptr;
            *length = 0;
        } else {
            *text = reinterpret_cast<const WCHAR*>(text_.data());
            *length = position;
        }
        return S_OK;
    }
    // Paragraphs always read left to right here; right-to-left runs get their direction per call
    // in shape_paragraph.
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    // One locale covers the whole remainder of the text. position is clamped, so a position past
    // the end gives length 0.
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32 position, UINT32* length, const WCHAR** locale) override {
        *length = static_cast<UINT32>(text_.size() - std::min<std::size_t>(position, text_.size()));
        *locale = kLocale;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32 position, UINT32* length,
                                                    IDWriteNumberSubstitution** substitution) override {
        *length = static_cast<UINT32>(text_.size() - std::min<std::size_t>(position, text_.size()));
        *substitution = nullptr;
        return S_OK;
    }

    // Sink.
    HRESULT STDMETHODCALLTYPE SetScriptAnalysis(UINT32 position, UINT32 length,
                                                const DWRITE_SCRIPT_ANALYSIS* analysis) override {
        // Runs are recorded in the order the analyzer reports them; shape_paragraph sorts them by
        // start.
        runs.push_back({position, length, *analysis});
        return S_OK;
    }
    // Only the script analysis is collected; the other results are accepted and discarded.
    HRESULT STDMETHODCALLTYPE SetLineBreakpoints(UINT32, UINT32, const DWRITE_LINE_BREAKPOINT*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBidiLevel(UINT32, UINT32, UINT8, UINT8) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetNumberSubstitution(UINT32, UINT32, IDWriteNumberSubstitution*) override { return S_OK; }

private:
    std::u16string_view text_;
};

// A big-endian field of an OpenType table.
int read_i16(const std::uint8_t* table, std::size_t size, std::size_t offset, int fallback) {
    // Returns fallback when the two bytes do not fit in the table. Otherwise it reads the high
    // byte first and sign-extends through int16, so the bytes FF 38 give -200.
    if (offset + 2 > size) return fallback;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((table[offset] << 8) | table[offset + 1]));
}
// Makes the same bounds check without the sign, so the bytes 01 90 give 400.
unsigned read_u16(const std::uint8_t* table, std::size_t size, std::size_t offset, unsigned fallback) {
    if (offset + 2 > size) return fallback;
    return static_cast<unsigned>((table[offset] << 8) | table[offset + 1]);
}

// Calls `read(bytes, size)` with a table of the face, if it has one.
template <class F>
bool with_table(IDWriteFontFace* face, UINT32 tag, F&& read) {
    // The table pointer is valid only until ReleaseFontTable, so read must not keep it. When the
    // table is missing or the lookup fails, read is never called and the result is false.
    const void* data = nullptr;
    UINT32 size = 0;
    void* context = nullptr;
    BOOL exists = FALSE;
    if (FAILED(face->TryGetFontTable(tag, &data, &size, &context, &exists)) || !exists) return false;
    read(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
    face->ReleaseFontTable(context);
    return true;
}

std::string localized_string(IDWriteLocalizedStrings* strings) {
    // A null or empty list gives an empty string.
    if (!strings || strings->GetCount() == 0) return {};
    UINT32 index = 0;
    BOOL exists = FALSE;
    // When the list has no string for the preferred locale, the first string is used.
    if (FAILED(strings->FindLocaleName(kLocale, &index, &exists)) || !exists) index = 0;
    UINT32 length = 0;
    if (FAILED(strings->GetStringLength(index, &length))) return {};
    // GetString needs room for the terminating null, so the buffer holds length + 1 units and is
    // trimmed after the call.
    std::u16string name(length + 1, u'\0');
    if (FAILED(strings->GetString(index, reinterpret_cast<WCHAR*>(name.data()), length + 1))) return {};
    name.resize(length);
    return common::utf16_to_utf8(name);
}

// The name HarfBuzz and FreeType would give: the typographic family, else the family.
std::string family_name(IDWriteFont* font) {
    // Tries the preferred family names, then the Win32 family names. The first non-empty name
    // wins, and the result is empty when neither gives one.
    for (auto id : {DWRITE_INFORMATIONAL_STRING_PREFERRED_FAMILY_NAMES, DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES}) {
        ComPtr<IDWriteLocalizedStrings> strings;
        BOOL exists = FALSE;
        if (SUCCEEDED(font->GetInformationalStrings(id, &strings, &exists)) && exists) {
            std::string name = localized_string(strings.Get());
            if (!name.empty()) return name;
        }
    }
    return {};
}

// Leaves out the glyphs of a shaped run that stand for default-ignorable characters only (some
// DirectWrites draw those as the face's missing glyph, with its width) and returns how many are
// left. `clusters` maps each unit of `text` to its cluster's first glyph, in logical order.
UINT32 drop_ignorable_glyphs(std::u16string_view text, std::vector<UINT16>& clusters, std::vector<UINT16>& glyphs,
                             std::vector<FLOAT>& advances, std::vector<DWRITE_GLYPH_OFFSET>& offsets, UINT32 count) {
    // The walk assumes each cluster's glyphs run from its first glyph up to the next cluster's
    // first glyph. When the map is not ascending, the run is returned whole.
    if (!std::is_sorted(clusters.begin(), clusters.end())) return count;
    UINT32 kept = 0;
    std::u32string code_points;
    // For each cluster: gathers the code points of the units that share its first glyph, points
    // those units at the current kept count, then copies the glyphs that survive down to the
    // front.
    for (std::size_t unit = 0; unit < text.size();) {
        const UINT32 first = clusters[unit];
        code_points.clear();
        std::size_t next = unit;
        for (; next < text.size() && clusters[next] == first; ++next) {
            // A high and a low surrogate in the same cluster combine into one code point, and both
            // units get the same cluster entry; a lone surrogate is taken as its own value.
            const bool pair = next + 1 < text.size() && clusters[next + 1] == first && text[next] >= 0xD800 &&
                              text[next] <= 0xDBFF && text[next + 1] >= 0xDC00 && text[next + 1] <= 0xDFFF;
            code_points.push_back(pair ? 0x10000 + ((text[next] - 0xD800u) << 10) + (text[next + 1] - 0xDC00u)
                                       : text[next]);
            clusters[next] = static_cast<UINT16>(kept);
            if (pair) clusters[++next] = static_cast<UINT16>(kept);
        }
        // A cluster's glyphs end at the next cluster's first glyph, or at count for the last
        // cluster.
        const UINT32 end = next < text.size() ? clusters[next] : count;
        const IgnorableGlyphs ignorable = ignorable_glyphs(code_points, end - first);
        for (UINT32 g = first; g < end; ++g) {
            // Code points are indexed by the glyph's place in the cluster, so glyph first + i is
            // paired with code point i.
            if (ignorable == IgnorableGlyphs::All || (ignorable == IgnorableGlyphs::OfIgnorableCharacters &&
                                                      is_default_ignorable(code_points[g - first]))) {
                continue;
            }
            // kept never exceeds g, so copying down in place never overwrites a glyph not yet
            // read. For example, three one-unit clusters at glyphs 0, 1 and 2 with the middle one
            // dropped give clusters 0, 1, 1 and a return of 2: the dropped unit points at the next
            // kept glyph.
            glyphs[kept] = glyphs[g];
            advances[kept] = advances[g];
            offsets[kept] = offsets[g];
            ++kept;
        }
        unit = next;
    }
    // glyphs is not resized; callers take its length from the returned count.
    advances.resize(kept);
    offsets.resize(kept);
    return kept;
}

}  // namespace

// The code is cast to unsigned and printed as eight uppercase hex digits, so negative HRESULTs
// show all their bits rather than a sign.
std::string Win32GuiError::to_string() const {
    return fmt::format("Win32 API {} failed with HRESULT/code 0x{:08X}", call, static_cast<std::uint32_t>(code));
}

// Owns the two loaders. Each starts with one reference from new, which the destructor releases,
// and the flags record which registrations succeeded.
struct DWriteTextSystem::Loaders {
    IDWriteFactory* factory = nullptr;
    MemoryFileLoader* files = new MemoryFileLoader();
    OneFileCollectionLoader* collections = new OneFileCollectionLoader(files);
    bool files_registered = false, collections_registered = false;

    // Unregisters only what was registered, the collection loader before the file loader it hands
    // out, then drops its own references.
    ~Loaders() {
        if (collections_registered) factory->UnregisterFontCollectionLoader(collections);
        if (files_registered) factory->UnregisterFontFileLoader(files);
        collections->Release();
        files->Release();
    }
};

// The glyph data of one paragraph, in logical order, with advances and offsets in the primary
// face's design units.
struct DWriteTextSystem::Shaped {
    std::vector<UINT16> glyphs;
    std::vector<float> advances;  // font units
    std::vector<DWRITE_GLYPH_OFFSET> offsets;
    std::vector<UINT32> clusters;  // per UTF-16 unit: its first glyph
    std::vector<std::size_t> faces;  // per glyph: its face's place in the layout
    std::vector<std::uint8_t> levels;  // per glyph: its bidi level (odd: right to left)
};

// Each step returns an error when it fails; the half-built system is then destroyed, and Loaders
// undoes only the registrations that succeeded. Loaders registered on an isolated factory are seen
// by that factory alone.
Result<std::unique_ptr<DWriteTextSystem>, Win32GuiError> DWriteTextSystem::create() {
    std::unique_ptr<DWriteTextSystem> system(new DWriteTextSystem());
    HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(system->factory_.GetAddressOf()));
    if (FAILED(hr)) return err(Win32GuiError{"DWriteCreateFactory", hr});
    hr = system->factory_->CreateTextAnalyzer(&system->analyzer_);
    if (FAILED(hr)) return err(Win32GuiError{"IDWriteFactory::CreateTextAnalyzer", hr});
    // The loaders get the factory before any registration, so their destructor can unregister from
    // it.
    system->loaders_ = std::make_unique<Loaders>();
    system->loaders_->factory = system->factory_.Get();
    hr = system->factory_->RegisterFontFileLoader(system->loaders_->files);
    if (FAILED(hr)) return err(Win32GuiError{"IDWriteFactory::RegisterFontFileLoader", hr});
    system->loaders_->files_registered = true;
    hr = system->factory_->RegisterFontCollectionLoader(system->loaders_->collections);
    if (FAILED(hr)) return err(Win32GuiError{"IDWriteFactory::RegisterFontCollectionLoader", hr});
    system->loaders_->collections_registered = true;
    // The system font fallback came with IDWriteFactory2; without it text keeps its own faces.
    ComPtr<IDWriteFactory2> factory2;
    if (SUCCEEDED(system->factory_->QueryInterface(__uuidof(IDWriteFactory2),
                                                   reinterpret_cast<void**>(factory2.GetAddressOf())))) {
        // If this yields nothing, system_fallback_ stays empty and fallback() returns null for
        // every character.
        factory2->GetSystemFontFallback(&system->system_fallback_);
    }
    return system;
}

DWriteTextSystem::~DWriteTextSystem() {
    // Layouts still held elsewhere keep their faces; the loaders go with the factory.
    cache_.clear();
    fallback_by_char_.clear();
    fallback_faces_.clear();
    faces_.clear();
    system_fallback_.Reset();
    loaders_.reset();
}

// Builds a face from a DirectWrite font: its font face, family name, units per em, weight and
// vertical metrics, plus kerning and mark tables when the font has GPOS or GDEF. Units per em is
// kept at least 1, so divisions by it stay finite.
std::shared_ptr<DWriteFace> DWriteTextSystem::make_face(IDWriteFont* font, IDWriteFontFamily* family) {
    auto face = std::make_shared<DWriteFace>();
    if (FAILED(font->CreateFontFace(&face->face_))) return nullptr;
    face->family_ = family_name(font);
    if (face->family_.empty() && family) {
        ComPtr<IDWriteLocalizedStrings> names;
        if (SUCCEEDED(family->GetFamilyNames(&names))) face->family_ = localized_string(names.Get());
    }
    DWRITE_FONT_METRICS metrics{};
    face->face_->GetMetrics(&metrics);
    face->upem_ = std::max<unsigned>(1, metrics.designUnitsPerEm);
    face->weight_ = static_cast<std::uint16_t>(font->GetWeight());

    // Ascent and descent as HarfBuzz takes them: the OS/2 typographic values when the
    // font asks for them, else the horizontal header's.
    bool typo = false;
    int typo_ascent = 0, typo_descent = 0;
    with_table(face->face_.Get(), DWRITE_MAKE_OPENTYPE_TAG('O', 'S', '/', '2'),
               [&](const std::uint8_t* t, std::size_t size) {
                   // When the version cannot be read (a table under 2 bytes), DirectWrite's weight
                   // stays. Otherwise the weight is read from offset 4, or kept when the table is
                   // too short for that field.
                   const unsigned version = read_u16(t, size, 0, 0xFFFF);
                   if (version != 0xFFFF) face->weight_ = static_cast<std::uint16_t>(read_u16(t, size, 4, face->weight_));
                   // typo is set only when the flag bit is on and the table reaches 72 bytes,
                   // enough to hold both fields at 68 and 70.
                   typo = (read_u16(t, size, 62, 0) & (1u << 7)) != 0 && size >= 72;
                   typo_ascent = read_i16(t, size, 68, 0);
                   typo_descent = read_i16(t, size, 70, 0);
               });
    // DirectWrite reports descent as a positive distance, so it is negated to match the sign of
    // the table values; both are made positive at the end. For example, a descent of 200 becomes
    // -200, and an hhea value of -210 ends as 210.
    int ascent = metrics.ascent, descent = -static_cast<int>(metrics.descent);
    if (typo) {
        ascent = typo_ascent;
        descent = typo_descent;
    } else {
        with_table(face->face_.Get(), DWRITE_MAKE_OPENTYPE_TAG('h', 'h', 'e', 'a'),
                   [&](const std::uint8_t* t, std::size_t size) {
                       ascent = read_i16(t, size, 4, ascent);
                       descent = read_i16(t, size, 6, descent);
                   });
    }
    with_table(face->face_.Get(), DWRITE_MAKE_OPENTYPE_TAG('G', 'P', 'O', 'S'),
               [&](const std::uint8_t* t, std::size_t size) { face->kerning_ = PairKerning::from_gpos({t, size}); });
    with_table(face->face_.Get(), DWRITE_MAKE_OPENTYPE_TAG('G', 'D', 'E', 'F'),
               [&](const std::uint8_t* t, std::size_t size) { face->marks_ = MarkGlyphs::from_gdef({t, size}); });
    // abs gives distances above and below the baseline whichever sign the source used.
    face->ascent_ = std::abs(ascent);
    face->descent_ = std::abs(descent);
    return face;
}

// Glyph 0 is the missing glyph, so a code point that maps to it counts as absent.
bool DWriteFace::has_glyph(char32_t code_point) const {
    UINT32 cp = code_point;
    UINT16 glyph = 0;
    return SUCCEEDED(face_->GetGlyphIndices(&cp, 1, &glyph)) && glyph != 0;
}

// Rejects empty data and data longer than UINT_MAX bytes. The span is appended before the
// collection is built because the collection key is its index, and the bytes are read in place
// rather than copied.
bool DWriteTextSystem::register_font(std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > UINT_MAX) return false;
    const auto index = static_cast<std::uint32_t>(loaders_->files->files.size());
    loaders_->files->files.push_back(data);
    ComPtr<IDWriteFontCollection> collection;
    if (FAILED(factory_->CreateCustomFontCollection(loaders_->collections, &index, sizeof index, &collection))) {
        return false;
    }
    bool any = false;
    for (UINT32 f = 0; f < collection->GetFontFamilyCount(); ++f) {
        ComPtr<IDWriteFontFamily> family;
        if (FAILED(collection->GetFontFamily(f, &family))) continue;
        for (UINT32 i = 0; i < family->GetFontCount(); ++i) {
            ComPtr<IDWriteFont> font;
            // Simulated variants are skipped, so only the file's real faces are added.
            if (FAILED(family->GetFont(i, &font)) || font->GetSimulations() != DWRITE_FONT_SIMULATIONS_NONE) continue;
            auto face = make_face(font.Get(), family.Get());
            if (!face) continue;
            faces_.push_back(std::move(face));
            any = true;
        }
    }
    // New faces can change which face select picks, so cached layouts are dropped and rebuilt on
    // their next request.
    if (any) {
        cache_.clear();
    }
    return any;
}

std::shared_ptr<const DWriteFace> DWriteTextSystem::select(std::string_view family, std::uint16_t weight) const {
    return select_face(faces_, family, weight);
}

std::shared_ptr<const DWriteFace> DWriteTextSystem::fallback(char32_t code_point, const DWriteFace& primary,
                                                             bool emoji) {
    // Without a system fallback, every character stays with the face that itemizing gave it.
    if (!system_fallback_) return nullptr;
    // The key includes the weight and the emoji wish. Misses are stored as null too, so a
    // character no font has is not searched for again.
    const auto key = std::make_tuple(code_point, primary.weight(), emoji);
    if (auto it = fallback_by_char_.find(key); it != fallback_by_char_.end()) return it->second;
    // The character alone, with U+FE0F after it when a colour emoji is wanted.
    std::u16string text;
    // Encodes the character as UTF-16. For example, U+1F600 gives v = 0xF600 and the units D83D
    // DE00.
    if (code_point >= 0x10000) {
        const char32_t v = code_point - 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        text.push_back(static_cast<char16_t>(code_point));
    }
    // The length is taken before U+FE0F is added, so mapped only has to cover the character
    // itself.
    const auto length = static_cast<UINT32>(text.size());
    if (emoji) text.push_back(u'\uFE0F');
    ComPtr<ScriptAnalysis> source;
    source.Attach(new ScriptAnalysis(text));
    UINT32 mapped = 0;
    ComPtr<IDWriteFont> font;
    FLOAT scale = 1;
    const std::wstring family(primary.family().begin(), primary.family().end());
    std::shared_ptr<const DWriteFace> found;
    const auto weight = static_cast<DWRITE_FONT_WEIGHT>(primary.weight());
    // A font has the character and an advance for it (a DirectWrite that cannot read a font's
    // colour bitmaps gives their glyphs none, and they would vanish).
    auto drawable = [code_point](IDWriteFont* candidate) {
        BOOL has = FALSE;
        ComPtr<IDWriteFontFace> face;
        UINT32 cp = code_point;
        UINT16 glyph = 0;
        DWRITE_GLYPH_METRICS metrics{};
        // The chain stops at the first failure: the font must report the character, map it to a
        // nonzero glyph, and give that glyph a positive design advance.
        return candidate && SUCCEEDED(candidate->HasCharacter(code_point, &has)) && has &&
               SUCCEEDED(candidate->CreateFontFace(&face)) && SUCCEEDED(face->GetGlyphIndices(&cp, 1, &glyph)) &&
               glyph != 0 && SUCCEEDED(face->GetDesignGlyphMetrics(&glyph, 1, &metrics, FALSE)) &&
               metrics.advanceWidth > 0;
    };
    // Asks the system fallback using the primary face's family and weight. Its answer is discarded
    // unless it covers all of the character's units and passes drawable.
    if (FAILED(system_fallback_->MapCharacters(source.Get(), 0, static_cast<UINT32>(text.size()), nullptr,
                                               family.c_str(), weight, DWRITE_FONT_STYLE_NORMAL,
                                               DWRITE_FONT_STRETCH_NORMAL, &mapped, &font, &scale)) ||
        mapped < length || !drawable(font.Get())) {
        font.Reset();
    }
    if (!font) {
        // The fallback's own list names no installed font (Wine's names only Windows fonts): the
        // first installed family that has the character.
        ComPtr<IDWriteFontCollection> system;
        if (SUCCEEDED(factory_->GetSystemFontCollection(&system, FALSE))) {
            // Stops at the first family whose best normal match for the weight can draw the
            // character, in the collection's own order.
            for (UINT32 f = 0; f < system->GetFontFamilyCount() && !font; ++f) {
                ComPtr<IDWriteFontFamily> candidates;
                ComPtr<IDWriteFont> candidate;
                if (SUCCEEDED(system->GetFontFamily(f, &candidates)) &&
                    SUCCEEDED(candidates->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL,
                                                               DWRITE_FONT_STYLE_NORMAL, &candidate)) &&
                    drawable(candidate.Get())) {
                    font = candidate;
                }
            }
        }
    }
    if (font) {
        ComPtr<IDWriteFontFamily> font_family;
        font->GetFontFamily(&font_family);
        // Faces are shared by family name and weight, so many characters sent to one fallback font
        // reuse a single DWriteFace. A make_face that fails is stored as null.
        const auto face_key = std::make_pair(family_name(font.Get()), static_cast<std::uint16_t>(font->GetWeight()));
        auto it = fallback_faces_.find(face_key);
        if (it == fallback_faces_.end()) it = fallback_faces_.emplace(face_key, make_face(font.Get(), font_family.Get())).first;
        found = it->second;
    }
    // The result is stored even when it is null.
    fallback_by_char_.emplace(key, found);
    return found;
}

std::shared_ptr<const TextLayout> DWriteTextSystem::layout(std::string_view text, const FontSpec& font,
                                                           std::optional<float> wrap_width, TextAlign align) {
    // The width is normalized before the lookup, so the cache key and shape see the same value.
    wrap_width = normalize_wrap_width(wrap_width);
    return cache_.get(text, font, wrap_width, align,
                      [&](std::string_view shown) { return shape(shown, font, wrap_width, align); });
}

bool DWriteTextSystem::shape_paragraph(const DWriteFace& primary, std::u16string_view text,
                                       const std::vector<FaceRun>& runs, const std::vector<std::uint8_t>& levels,
                                       Shaped& out) {
    // out is reset on each call and gets one zero cluster per unit, so empty text gives an empty
    // but consistent result.
    out = {};
    out.clusters.assign(text.size(), 0);
    if (text.empty()) return true;
    // Paragraphs longer than INT_MAX / 4 units are refused, and shape then lays that paragraph out
    // unshaped.
    if (text.size() > INT_MAX / 4) return false;
    ComPtr<ScriptAnalysis> analysis;
    analysis.Attach(new ScriptAnalysis(text));
    const auto length = static_cast<UINT32>(text.size());
    // If script analysis fails or reports nothing, the whole paragraph becomes one run with a
    // default analysis.
    if (FAILED(analyzer_->AnalyzeScript(analysis.Get(), 0, length, analysis.Get())) || analysis->runs.empty()) {
        analysis->runs = {{0, length, {}}};
    }
    // Sorting by start keeps glyphs appended in the logical order of their units.
    std::sort(analysis->runs.begin(), analysis->runs.end(),
              [](const ScriptAnalysis::Run& a, const ScriptAnalysis::Run& b) { return a.begin < b.begin; });
    const auto* wide = reinterpret_cast<const WCHAR*>(text.data());
    // Kerning is applied below, the same on every DirectWrite.
    DWRITE_FONT_FEATURE no_kerning{DWRITE_FONT_FEATURE_TAG_KERNING, 0};
    DWRITE_TYPOGRAPHIC_FEATURES features{&no_kerning, 1};
    const DWRITE_TYPOGRAPHIC_FEATURES* feature_list = &features;
    // Each piece shaped is the overlap of a script run, a face run and a stretch of constant bidi
    // level, and glyphs are appended in that order.
    for (const auto& script : analysis->runs) {
        for (const FaceRun& face_run : runs) {
            // The part of the script run that this face draws, split where the bidi level changes.
            const UINT32 face_begin = std::max(script.begin, face_run.begin);
            const UINT32 face_end = std::min(script.begin + script.length, face_run.end);
            // Skips empty overlaps and face runs that reach past the paragraph's end.
            if (face_begin >= face_end || face_end > length) continue;
            for (UINT32 level_begin = face_begin, level_end = face_begin; level_begin < face_end;
                 level_begin = level_end) {
                // Without levels the whole overlap is one level-0 run; otherwise level_end grows
                // while the level matches. For example, levels 0, 0, 1, 1, 0 over units 0 to 4
                // give [0,2), [2,4) and [4,5).
                const std::uint8_t level = levels.empty() ? 0 : levels[level_begin];
                level_end = levels.empty() ? face_end : level_begin + 1;
                while (level_end < face_end && levels[level_end] == level) ++level_end;
                const BOOL rtl = level % 2 == 1;
                const DWriteFace& face = *face_run.face;
                IDWriteFontFace* font_face = face.font_face();
                // The em size equals the units per em, so placements come back in design units.
                const auto em = static_cast<FLOAT>(face.units_per_em());

                // Shapes text[begin, end), a piece of bounded length.
                auto shape_piece = [&](UINT32 begin, UINT32 end) {
                    const UINT32 run_length = end - begin;
                    std::vector<UINT16> clusters(run_length), glyphs;
                    std::vector<DWRITE_SHAPING_TEXT_PROPERTIES> text_props(run_length);
                    std::vector<DWRITE_SHAPING_GLYPH_PROPERTIES> glyph_props;
                    // The glyph buffer starts at 1.5 glyphs per unit plus 16 and doubles while
                    // DirectWrite reports it too small, for at most three tries. For example, 10
                    // units give 31, then 62, then 124; a failure after that returns false.
                    UINT32 max_glyphs = run_length * 3 / 2 + 16, count = 0;
                    HRESULT hr = E_NOT_SUFFICIENT_BUFFER;
                    for (int attempt = 0; attempt < 3 && hr == E_NOT_SUFFICIENT_BUFFER; ++attempt, max_glyphs *= 2) {
                        glyphs.resize(max_glyphs);
                        glyph_props.resize(max_glyphs);
                        hr = analyzer_->GetGlyphs(wide + begin, run_length, font_face, FALSE, rtl, &script.analysis,
                                                  kLocale, nullptr, &feature_list, &run_length, 1, max_glyphs,
                                                  clusters.data(), text_props.data(), glyphs.data(), glyph_props.data(),
                                                  &count);
                    }
                    if (FAILED(hr)) return false;
                    std::vector<FLOAT> advances(count);
                    std::vector<DWRITE_GLYPH_OFFSET> offsets(count);
                    hr = analyzer_->GetGlyphPlacements(wide + begin, clusters.data(), text_props.data(), run_length,
                                                       glyphs.data(), glyph_props.data(), count, font_face, em, FALSE,
                                                       rtl, &script.analysis, kLocale, &feature_list, &run_length, 1,
                                                       advances.data(), offsets.data());
                    if (FAILED(hr)) return false;
                    count = drop_ignorable_glyphs(text.substr(begin, run_length), clusters, glyphs, advances, offsets,
                                                  count);
                    // Kerning adjusts the advances of the remaining glyphs only, after the
                    // ignorable ones are gone.
                    face.kerning_.apply(std::span<const std::uint16_t>(glyphs.data(), count), advances);
                    if (&face != &primary) {
                        // Into the primary face's units, which the layout scales to pixels.
                        const float units = static_cast<float>(primary.units_per_em()) / em;
                        for (auto& a : advances) a *= units;
                        for (auto& o : offsets) o = {o.advanceOffset * units, o.ascenderOffset * units};
                    }
                    // The piece's cluster entries are local glyph indices, and base turns them
                    // into indices into the paragraph's glyphs.
                    const auto base = static_cast<UINT32>(out.glyphs.size());
                    for (UINT32 i = 0; i < run_length; ++i) out.clusters[begin + i] = base + clusters[i];
                    out.glyphs.insert(out.glyphs.end(), glyphs.begin(), glyphs.begin() + count);
                    out.advances.insert(out.advances.end(), advances.begin(), advances.end());
                    out.offsets.insert(out.offsets.end(), offsets.begin(), offsets.end());
                    // Each glyph records its face's index in the layout's face list and its bidi
                    // level, both used when lines are built.
                    out.faces.insert(out.faces.end(), count, face_run.index);
                    out.levels.insert(out.levels.end(), count, level);
                    return true;
                };
                auto shape_pieces = [&](UINT32 from, UINT32 to) {
                    while (from < to) {
                        // shaping_piece_end picks where each piece ends between from and to, and
                        // shaping goes on from there until the range is covered.
                        const auto piece = static_cast<UINT32>(shaping_piece_end(text, from, to));
                        if (!shape_piece(from, piece)) return false;
                        from = piece;
                    }
                    return true;
                };

                // Characters the face stacks as marks keep their first few in a row, as Unicode's
                // marks do before any shaping; the rest are not drawn (they take no glyphs).
                std::vector<UINT32> code_points, starts;
                // Decoding stops at level_end, so a surrogate pair is never read across the end of
                // the level run.
                const std::u16string_view level_text = text.substr(0, level_end);
                for (UINT32 i = level_begin; i < level_end;) {
                    const common::Utf16CodePoint c = common::decode_utf16_at(level_text, i);
                    starts.push_back(i);
                    code_points.push_back(c.value);
                    i += static_cast<UINT32>(c.length);
                }
                std::vector<UINT16> nominal(code_points.size(), 0);
                // Nominal glyphs are looked up only when the face has mark classes. If the lookup
                // fails they are all zero, which leaves attaches_to_previous alone to decide.
                if (!face.marks_.empty() &&
                    FAILED(font_face->GetGlyphIndices(code_points.data(), static_cast<UINT32>(code_points.size()),
                                                      nominal.data()))) {
                    std::fill(nominal.begin(), nominal.end(), UINT16{0});
                }
                MarkRun marks;
                UINT32 drawn = level_begin;  // the start of what is drawn and not shaped yet
                for (std::size_t c = 0; c < code_points.size(); ++c) {
                    const bool mark = attaches_to_previous(code_points[c]) ||
                                      (nominal[c] != 0 && face.marks_.is_mark(nominal[c]));
                    // A character MarkRun keeps is left to be shaped with its neighbours.
                    // Otherwise the text before it is shaped, its units point at the next glyph
                    // index, and shaping resumes after it, so it gets no glyph.
                    if (marks.keep(mark)) continue;
                    if (!shape_pieces(drawn, starts[c])) return false;
                    drawn = c + 1 < starts.size() ? starts[c + 1] : level_end;
                    const auto next_glyph = static_cast<UINT32>(out.glyphs.size());
                    for (UINT32 u = starts[c]; u < drawn; ++u) out.clusters[u] = next_glyph;
                }
                // Shapes what remains after the last character that was cut out.
                if (!shape_pieces(drawn, level_end)) return false;
            }
        }
    }
    return true;
}

std::shared_ptr<const DWriteTextLayout> DWriteTextSystem::shape(std::string_view text, const FontSpec& font,
                                                                std::optional<float> wrap_width, TextAlign align) {
    // A layout is always returned; with no face (a size that is not positive, or no face selected)
    // its lines hold no glyphs and have zero width.
    auto layout = std::make_shared<DWriteTextLayout>();
    const float line_height = text_line_height(font);
    const float size = text_font_size(font);
    std::shared_ptr<const DWriteFace> face = size > 0 ? select(font.family, font.weight) : nullptr;
    layout->face_ = face;
    layout->font_size_ = size;

    // k converts design units to pixels. For example, 16 px at 2048 units per em gives 0.0078125,
    // so an advance of 1024 units is 8 px.
    const float k = face ? size / static_cast<float>(face->units_per_em()) : 0.0f;
    const float ascent = face ? static_cast<float>(face->ascent_units()) * k : 0.0f;
    const float descent = face ? static_cast<float>(face->descent_units()) * k : 0.0f;
    const float baseline_offset = text_baseline(line_height, ascent, descent);

    // The faces of the layout, the primary one first.
    std::vector<std::shared_ptr<const DWriteFace>> faces{face};
    // Unknown faces map to 0, which is also the primary face's place.
    auto face_index = [&faces](const DWriteFace* f) {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].get() == f) return i;
        }
        return std::size_t{0};
    };
    Shaped shaped;
    for (const Paragraph& paragraph : split_paragraphs(text)) {
        // The paragraph in UTF-16, with the UTF-16 position of every byte boundary.
        std::u16string wide;
        // Holds one entry per byte plus one for the end, so the content end maps to the total unit
        // count; all bytes of a character map to its first unit. For "éb", bytes 0 and 1 map to 0,
        // byte 2 to 1, and the end to 2.
        std::vector<std::size_t> unit_of_byte(paragraph.content_end - paragraph.begin + 1, 0);
        // Bidi levels per byte, then per UTF-16 unit; empty unless the paragraph has right-to-left text.
        const std::vector<std::uint8_t> byte_levels = bidi_levels(text, paragraph.begin, paragraph.content_end);
        std::vector<std::uint8_t> levels;
        for (std::size_t i = paragraph.begin; i < paragraph.content_end;) {
            const common::Utf8CodePoint cp = common::decode_utf8_at(text, i);
            for (std::size_t b = 0; b < cp.length; ++b) unit_of_byte[i - paragraph.begin + b] = wide.size();
            // The level of a character's first byte is copied to each of its units, two for a
            // surrogate pair.
            if (!byte_levels.empty()) levels.insert(levels.end(), cp.value >= 0x10000 ? 2 : 1, byte_levels[i - paragraph.begin]);
            if (cp.value >= 0x10000) {
                const char32_t v = cp.value - 0x10000;
                wide.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
                wide.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
            } else {
                wide.push_back(static_cast<char16_t>(cp.value));
            }
            i += cp.length;
        }
        unit_of_byte.back() = wide.size();
        std::vector<FaceRun> runs;
        if (face) {
            auto has = [&face](char32_t c) { return face->has_glyph(c); };
            auto find = [&](char32_t c, bool emoji) -> const DWriteFace* {
                std::shared_ptr<const DWriteFace> found = fallback(c, *face, emoji);
                // Each fallback face is appended once. face_index gives 0 for both the primary
                // face and an unknown one, so found != face tells them apart.
                if (found && face_index(found.get()) == 0 && found != face) faces.push_back(found);
                return found.get();
            };
            for (const FontRun<const DWriteFace*>& item :
                 itemize_fonts(text, paragraph.begin, paragraph.content_end, face.get(), has, find)) {
                // Face runs come in byte offsets and are converted to UTF-16 unit ranges.
                runs.push_back({static_cast<UINT32>(unit_of_byte[item.begin - paragraph.begin]),
                                static_cast<UINT32>(unit_of_byte[item.end - paragraph.begin]), item.face,
                                face_index(item.face)});
            }
        }
        // shaped is reused across paragraphs and reset by shape_paragraph. With no face or a
        // failed shaping it is cleared, so the paragraph's lines get zero widths and no glyphs.
        const bool ok = face && shape_paragraph(*face, wide, runs, levels, shaped);
        if (!ok) shaped = {};

        // Running sums are kept in double so long lines keep their precision: prefix[g] is the
        // advance before glyph g, and the last entry is the total.
        std::vector<double> prefix{0};  // advance before each glyph, font units
        for (float a : shaped.advances) prefix.push_back(prefix.back() + a);
        // Maps a byte boundary to the first glyph of its unit; a unit past the cluster map gives
        // the glyph count. width_of uses it to sum the advances between two boundaries in pixels.
        auto glyph_at = [&](std::size_t byte) -> std::size_t {
            if (!ok) return 0;
            const std::size_t unit = unit_of_byte[byte - paragraph.begin];
            return unit >= shaped.clusters.size() ? shaped.glyphs.size() : shaped.clusters[unit];
        };
        auto width_of = [&](std::size_t begin, std::size_t end) {
            return static_cast<float>((prefix[glyph_at(end)] - prefix[glyph_at(begin)]) * k);
        };
        // break_paragraph chooses the line spans, measuring candidates with width_of.
        for (const LineSpan& span : break_paragraph(text, paragraph, wrap_width, width_of)) {
            DWriteTextLayout::Line line;
            line.begin = span.begin;
            line.end = span.end;
            line.width = width_of(span.begin, span.end);
            // Baselines stack at a fixed line_height, so line index 2 sits at 2 × line_height +
            // baseline_offset.
            line.baseline = static_cast<float>(layout->lines_.size()) * line_height + baseline_offset;
            const std::size_t g0 = glyph_at(span.begin), g1 = glyph_at(span.end);
            auto place = [&](std::size_t g, double pen) {
                // A new segment starts whenever a glyph's face differs from the previous glyph's,
                // recording the pen position in pixels, so each segment holds consecutive glyphs
                // of one face.
                if (line.segments.empty() || faces[shaped.faces[g]] != line.segments.back().face) {
                    line.segments.push_back({faces[shaped.faces[g]], line.glyphs.size(), 0, static_cast<float>(pen * k)});
                }
                ++line.segments.back().count;
                line.glyphs.push_back(shaped.glyphs[g]);
                line.advances.push_back(shaped.advances[g] * k);
                // Right-to-left glyphs are drawn left to right here: their offsets turn round.
                const float along = shaped.levels[g] % 2 == 1 ? -shaped.offsets[g].advanceOffset : shaped.offsets[g].advanceOffset;
                line.offsets.push_back({along * k, shaped.offsets[g].ascenderOffset * k});
            };
            // Without levels, glyphs are placed in logical order at their prefix distance from the
            // line's first glyph.
            if (levels.empty()) {
                for (std::size_t g = g0; g < g1; ++g) place(g, prefix[g] - prefix[g0]);
            } else {
                // Glyphs from left to right by their levels; the line's width is the same sum.
                const std::vector<std::uint8_t> line_levels(shaped.levels.begin() + static_cast<std::ptrdiff_t>(g0),
                                                            shaped.levels.begin() + static_cast<std::ptrdiff_t>(g1));
                double pen = 0;
                // visual_order gives the line's glyph indices from left to right, and the pen sums
                // their advances in design units.
                for (std::size_t i : visual_order(line_levels)) {
                    place(g0 + i, pen);
                    pen += shaped.advances[g0 + i];
                }
            }
            layout->lines_.push_back(std::move(line));
        }
    }

    float widest = 0;
    for (const auto& line : layout->lines_) widest = std::max(widest, line.width);
    // Lines align within the widest one; the caller places the whole block in its box.
    for (auto& line : layout->lines_) {
        // For example, a widest line of 100 and a line of 60 leave slack 40: x is 0 for left, 20
        // for center and 40 for right.
        const float slack = std::max(0.0f, widest - line.width);
        line.x = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? slack / 2 : slack;
    }
    // The height is the line count times line_height, so text that yields no lines gives a 0 by 0
    // size.
    layout->size_ = {widest, static_cast<float>(layout->lines_.size()) * line_height};
    layout->first_baseline_ = baseline_offset;
    return layout;
}

}  // namespace tindrale::gui::backends
