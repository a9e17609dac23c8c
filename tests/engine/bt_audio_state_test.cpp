/*
 * Tests the state the Bluetooth audio session and its worker share. It covers the three sample
 * rings and six flags made by make_bt_audio_shared, the 32-packet microphone channel, and
 * SampleRing's rules for dropping samples on overflow and on a bounded push. It also covers
 * take_primed_block, which starts handing out blocks only once 960 frames have built up, and the
 * byte-packed word of BtAudioStatus. The last test runs a writing thread against a reading one on
 * the same status and shared state.
 */
#include "engine/session/bt_audio_state.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tindrale::engine {
namespace {

// Frame i holds {start+i, -(start+i)}, so the values popped from a ring show which frames survived
// and in what order.
std::vector<StereoFrame> frames(std::size_t n, float start = 0.0f) {
    std::vector<StereoFrame> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = {start + static_cast<float>(i), -(start + static_cast<float>(i))};
    return v;
}

TEST(BtAudioShared, StartsEmptyWithEveryFlagClear) {
    auto shared = make_bt_audio_shared();
    EXPECT_EQ(shared->speaker_ring.size(), 0u);
    EXPECT_EQ(shared->haptics_ring.size(), 0u);
    EXPECT_EQ(shared->mic_ring.size(), 0u);
    // Each ring holds at most 9600 elements.
    EXPECT_EQ(shared->speaker_ring.capacity(), 9600u);
    EXPECT_EQ(shared->haptics_ring.capacity(), 9600u);
    EXPECT_EQ(shared->mic_ring.capacity(), 9600u);
    for (const SharedFlag* f : {&shared->speaker_stream_active, &shared->mic_stream_active,
                                &shared->virtual_audio_attached, &shared->headphone_jack, &shared->speaker_primed,
                                &shared->haptics_primed})
        EXPECT_FALSE(f->get());
}

TEST(BtAudioShared, MicChannelHolds32PacketsAndDropsTheRest) {
    auto shared = make_bt_audio_shared();
    for (std::uint8_t i = 0; i < 32; ++i) {
        MicPacket p{};
        p[0] = i;
        // try_send returns an empty optional on success, so each of the first 32 packets is
        // accepted.
        EXPECT_FALSE(shared->mic_tx.try_send(p).has_value()) << int(i);
    }
    MicPacket extra{};
    extra[0] = 99;
    // The 33rd packet is refused with Full rather than replacing an older one, and the 32 queued
    // packets then arrive in send order.
    EXPECT_EQ(shared->mic_tx.try_send(extra), common::SendError::Full);
    for (std::uint8_t i = 0; i < 32; ++i) {
        auto p = shared->mic_rx.try_recv();
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ((*p)[0], i);
    }
    EXPECT_FALSE(shared->mic_rx.try_recv().has_value());
}

TEST(SampleRing, FullRingDropsOldestFirst) {
    SampleRing<float> ring(4);
    const std::vector<float> in{1, 2, 3, 4, 5, 6};
    // Six samples into capacity 4: the oldest two, 1 and 2, are dropped.
    ring.push(in);
    EXPECT_EQ(ring.size(), 4u);
    // Prefilled with -1 to show that pop writes only as many elements as it returns.
    std::vector<float> out(8, -1.0f);
    EXPECT_EQ(ring.pop(out), 4u);
    EXPECT_EQ(out, (std::vector<float>{3, 4, 5, 6, -1, -1, -1, -1}));
    EXPECT_EQ(ring.size(), 0u);
}

TEST(SampleRing, PopWrapsAroundAndKeepsOrder) {
    SampleRing<float> ring(5);
    ring.push(std::vector<float>{1, 2, 3});
    std::vector<float> two(2);
    ring.pop(two);
    ring.push(std::vector<float>{4, 5, 6, 7});  // wraps past the end of the buffer
    std::vector<float> out(5);
    // The pop returns 5 because all five slots hold data, so no silence is written.
    EXPECT_EQ(ring.pop_or_silence(out, 0.0f), 5u);
    EXPECT_EQ(out, (std::vector<float>{3, 4, 5, 6, 7}));
}

TEST(SampleRing, BoundedPushKeepsNewestAfterLimit) {
    // The microphone ring's rule: above 4800 samples only the newest 960 stay.
    struct Case {
        std::size_t before, packet, expected;
    };
    // push_bounded cuts back only when the size goes strictly above 4800: 4320+480 lands exactly
    // on 4800 and is kept, while 4321+480 is 4801 and falls to 960; with 9500+480 the capacity of
    // 9600 first drops 380 of the oldest.
    for (const Case c : {Case{4000, 480, 4480}, Case{4320, 480, 4800}, Case{4321, 480, 960}, Case{9500, 480, 960}}) {
        SampleRing<float> ring(kSharedRingCapacity);
        std::vector<float> fill(c.before);
        for (std::size_t i = 0; i < fill.size(); ++i) fill[i] = static_cast<float>(i);
        ring.push(fill);
        std::vector<float> packet(c.packet);
        for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<float>(c.before + i);
        ring.push_bounded(packet, 4800, 960);
        EXPECT_EQ(ring.size(), c.expected) << c.before;
        // The oldest remaining sample is the right one: the newest `expected` were kept.
        const std::size_t total = std::min(c.before + c.packet, kSharedRingCapacity);
        const std::size_t dropped_by_capacity = c.before + c.packet - total;
        std::vector<float> first(1);
        ring.pop(first);
        // For the 9500 case: total 9600, 380 dropped by capacity, so the oldest kept sample is
        // 380+9600-960 = 9020, which is 9980 minus the 960 newest.
        EXPECT_EQ(first[0], static_cast<float>(dropped_by_capacity + total - c.expected)) << c.before;
    }
}

TEST(TakePrimedBlock, PrimesAt960AndFallsBackWhenDry) {
    SampleRing<StereoFrame> ring(kSharedRingCapacity);
    SharedFlag primed;
    std::vector<StereoFrame> block(512, StereoFrame{9, 9});

    // One frame short of the 960 needed to prime.
    ring.push(frames(959));
    // When not primed, it returns 0, writes silence to the whole block and leaves the ring's
    // frames in place.
    EXPECT_EQ(take_primed_block(ring, primed, block), 0u);
    EXPECT_FALSE(primed.get());
    EXPECT_EQ(ring.size(), 959u);  // kept for later
    for (const auto& f : block) ASSERT_EQ(f, StereoFrame{});

    ring.push(frames(1, 959.0f));  // 960: the take starts
    // At 960 frames the ring primes and hands out a full 512-frame block, leaving 960-512 = 448.
    EXPECT_EQ(take_primed_block(ring, primed, block), 512u);
    EXPECT_TRUE(primed.get());
    EXPECT_EQ(block[0], (StereoFrame{0, 0}));
    EXPECT_EQ(block[511], (StereoFrame{511, -511}));
    EXPECT_EQ(ring.size(), 448u);

    // Primed with fewer than a block: what is there, then silence, and back to priming.
    EXPECT_EQ(take_primed_block(ring, primed, block), 448u);
    EXPECT_FALSE(primed.get());
    EXPECT_EQ(block[0], (StereoFrame{512, -512}));
    EXPECT_EQ(block[447], (StereoFrame{959, -959}));
    EXPECT_EQ(block[448], StereoFrame{});
    EXPECT_EQ(block[511], StereoFrame{});
}

TEST(TakePrimedBlock, PrimedAndEmptyGivesSilenceAndUnprimes) {
    SampleRing<StereoFrame> ring(kSharedRingCapacity);
    SharedFlag primed;
    primed.set(true);
    std::vector<StereoFrame> block(512, StereoFrame{1, 1});
    EXPECT_EQ(take_primed_block(ring, primed, block), 0u);
    EXPECT_FALSE(primed.get());
    for (const auto& f : block) ASSERT_EQ(f, StereoFrame{});
}

// Unpriming happens only when fewer than a block's frames remain; exactly 512 keeps the flag set.
TEST(TakePrimedBlock, PrimedWithExactlyABlockStaysPrimed) {
    SampleRing<StereoFrame> ring(kSharedRingCapacity);
    SharedFlag primed;
    primed.set(true);
    ring.push(frames(512));
    std::vector<StereoFrame> block(512);
    EXPECT_EQ(take_primed_block(ring, primed, block), 512u);
    EXPECT_TRUE(primed.get());
}

TEST(BtAudioStatus, BytesComposeLittleEndian) {
    BtAudioStatus status;
    EXPECT_EQ(status.word(), 0u);
    status.set_flag(BtAudioStatusByte::SpeakerActive, true);
    status.set_flag(BtAudioStatusByte::MicActive, true);
    status.set_flag(BtAudioStatusByte::HapticsTestRunning, true);
    status.set(BtAudioStatusByte::SpeakerLevel, 0xAB);
    status.set(BtAudioStatusByte::MicLevel, 0xFF);
    // From the least significant byte: speaker active 01, a zero byte, microphone active 01, a
    // zero byte, haptics test 01, speaker level AB, a zero byte, microphone level FF.
    EXPECT_EQ(status.word(), 0xFF00AB0100010001ull);
    EXPECT_TRUE(status.speaker_active());
    EXPECT_FALSE(status.haptics_active());
    EXPECT_TRUE(status.mic_active());
    EXPECT_FALSE(status.chime_running());
    EXPECT_TRUE(status.haptics_test_running());
    EXPECT_EQ(status.speaker_level(), 0xAB);
    EXPECT_EQ(status.haptics_level(), 0);
    EXPECT_EQ(status.mic_level(), 0xFF);
    // byte_of reads one named byte from any word without needing an instance.
    EXPECT_EQ(BtAudioStatus::byte_of(status.word(), BtAudioStatusByte::SpeakerLevel), 0xAB);
    EXPECT_EQ(BtAudioStatus::byte_of(status.word(), BtAudioStatusByte::ChimeRunning), 0);

    // store_word replaces all eight bytes in one store.
    status.store_word(0);  // the worker's exit
    EXPECT_EQ(status.word(), 0u);
    status.store_word(0x0102030405060708ull);
    EXPECT_EQ(status.get(BtAudioStatusByte::SpeakerActive), 0x08);
    EXPECT_EQ(status.get(BtAudioStatusByte::MicLevel), 0x01);
}

// One writer storing bytes while a reader copies the word; meant for the ThreadSanitizer build.
TEST(BtAudioStatus, ConcurrentWriterAndReader) {
    BtAudioStatus status;
    auto shared = make_bt_audio_shared();
    // Each round touches the status, a flag and a ring, so all three are written while the main
    // thread reads them.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            status.set(BtAudioStatusByte::SpeakerLevel, static_cast<std::uint8_t>(i));
            shared->headphone_jack.set(i % 2 == 0);
            shared->speaker_ring.push(frames(3));
        }
    });
    std::vector<StereoFrame> block(512);
    for (int i = 0; i < 2000; ++i) {
        // Only the speaker level is ever written, so no other byte may show anything.
        EXPECT_EQ(status.word() & ~0x0000FF0000000000ull, 0u);
        (void)shared->headphone_jack.get();
        // Pops from the same ring the writer fills; the count returned is ignored, because only
        // the concurrent access matters here.
        take_primed_block(shared->speaker_ring, shared->speaker_primed, block);
    }
    writer.join();
    // After the join, the last value written survives: 1999 truncated to a byte is 207.
    EXPECT_EQ(status.speaker_level(), static_cast<std::uint8_t>(1999));
}

}  // namespace
}  // namespace tindrale::engine
