#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "player/adpcm.h"
#include "player/preview_player.h"
#include "player/preview_wave.h"
#include "support/recording_sound_output.h"
#include "support/scripted_operator.h"
#include "support/sound_fixture.h"

// GCC 12 at -O2 and above reports the vectors inside the tables of cases below as "may be used
// uninitialized" (a false positive on arrays of aggregates holding vectors); nothing is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes) b.append(char(v));
    return b;
}

// The samples part of a wave.
QByteArray SamplesOf(const QByteArray& wave) {
    return wave.mid(qsizetype(WaveHeaderSize));
}

class PreviewWaveTest : public ::testing::Test {
  protected:
    QString Sound(const SoundFields& fields) {
        return WriteSoundFile(dir.filePath(QString::number(files++) + ".tlm"), fields);
    }
    QByteArray Wave(const SoundFields& fields) {
        const std::optional<QByteArray> wave = ReadPreviewWave(Sound(fields), op);
        EXPECT_TRUE(wave.has_value());
        EXPECT_TRUE(op.messages.empty()) << op.messages.front().text;
        return wave.value_or(QByteArray());
    }

    QTemporaryDir dir;
    ScriptedOperator op;
    int files = 0;
};

TEST(Adpcm, ThreeNibblesGiveTheirSamplesAndStepIndexes) {
    AdpcmState s;
    const std::pair<std::uint8_t, std::pair<int, int>> steps[] = {
        {7, {11, 8}}, {15, {-19, 16}}, {8, {-23, 15}}};
    for (auto [code, expected] : steps) {
        EXPECT_EQ(DecodeAdpcmNibble(code, s), expected.first) << int(code);
        EXPECT_EQ(s.predicted, expected.first);
        EXPECT_EQ(s.stepIndex, expected.second);
    }
}

TEST(Adpcm, StepTableEntriesThroughTheLargestCode) {
    // Code 7 adds step + step/2 + step/4 + step/8 (each shifted), so the sample shows the step entry.
    const std::pair<int, int> cases[] = {{0, 11}, {10, 34}, {44, 925}, {60, 4260}, {75, 17798}};
    for (auto [index, sample] : cases) {
        AdpcmState up{.predicted = 0, .stepIndex = std::int8_t(index)};
        EXPECT_EQ(DecodeAdpcmNibble(7, up), sample) << index;
        EXPECT_EQ(up.stepIndex, std::min(index + 8, 88));
        AdpcmState down{.predicted = 0, .stepIndex = std::int8_t(index)};
        EXPECT_EQ(DecodeAdpcmNibble(15, down), -sample) << index;
    }
    // Step 32767 at the top: 4095 + 32767 + 16383 + 8191 from 0 is limited.
    AdpcmState top{.predicted = 0, .stepIndex = 88};
    EXPECT_EQ(DecodeAdpcmNibble(7, top), 32767);
    EXPECT_EQ(top.stepIndex, 88);
}

TEST(Adpcm, SampleAndIndexStayInTheirRanges) {
    AdpcmState s;
    for (int i = 0; i < 40; ++i) DecodeAdpcmNibble(15, s);
    EXPECT_EQ(s.predicted, -32767) << "never -32768";
    EXPECT_EQ(s.stepIndex, 88);
    for (int i = 0; i < 40; ++i) DecodeAdpcmNibble(7, s);
    EXPECT_EQ(s.predicted, 32767);
    // Small codes lower the index, which stops at 0: the next code 7 then uses step 7 again.
    for (int i = 0; i < 100; ++i) DecodeAdpcmNibble(3, s);
    EXPECT_EQ(s.stepIndex, 0);
    const std::int16_t before = s.predicted;
    EXPECT_EQ(DecodeAdpcmNibble(7 | 0x10, s), std::min(32767, before + 11)) << "only the low four bits count";
}

TEST_F(PreviewWaveTest, ThreeAdpcmSamplesMakeThisWholeWave) {
    const QByteArray expected = QByteArray("RIFF") + Bytes({42, 0, 0, 0}) + "WAVEfmt " +
                                Bytes({16, 0, 0, 0, 1, 0, 1, 0}) +
                                Bytes({0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0}) + "data" +
                                Bytes({6, 0, 0, 0, 0x0B, 0x00, 0xED, 0xFF, 0xE9, 0xFF});
    EXPECT_EQ(Wave({.dataLength = 2, .sampleCount = 3, .coding = 0, .data = {0x7F, 0x80}}), expected);
}

TEST_F(PreviewWaveTest, Pcm16IsCopiedAsItStands) {
    const std::vector<std::uint8_t> data = {0x01, 0x02, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12, 0xAA};
    const QByteArray wave = Wave({.dataLength = 8, .sampleCount = 4, .coding = 2, .data = data});
    ASSERT_EQ(wave.size(), 44 + 8);
    EXPECT_EQ(SamplesOf(wave), Bytes({0x01, 0x02, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12}))
        << "the ninth byte is not a sample";
    EXPECT_EQ(wave.mid(4, 4), Bytes({44, 0, 0, 0}));
    EXPECT_EQ(wave.mid(40, 4), Bytes({8, 0, 0, 0}));
}

TEST_F(PreviewWaveTest, Pcm8IsSignedTimes256) {
    const QByteArray wave = Wave({.sampleCount = 5, .coding = 1, .data = {0x00, 0x01, 0x7F, 0x80, 0xFF}});
    EXPECT_EQ(SamplesOf(wave), Bytes({0x00, 0x00, 0x00, 0x01, 0x00, 0x7F, 0x00, 0x80, 0x00, 0xFF}));
}

TEST_F(PreviewWaveTest, AdpcmLimitsAndOddCounts) {
    struct Case {
        const char* name;
        SoundFields fields;
        QByteArray samples;  // the expected last two bytes, or all of them
        bool whole;
    };
    const std::vector<Case> cases = {
        // Code 15 thirty times runs far below -32767; the last sample stays there.
        {"below",
         {.sampleCount = 30, .coding = 0, .data = std::vector<std::uint8_t>(15, 0xFF)},
         Bytes({0x01, 0x80}),
         false},
        {"above",
         {.sampleCount = 30, .coding = 0, .data = std::vector<std::uint8_t>(15, 0x77)},
         Bytes({0xFF, 0x7F}),
         false},
        {"N = 1 uses the high half only",
         {.sampleCount = 1, .coding = 0, .data = {0x7F, 0xFF}},
         Bytes({0x0B, 0x00}),
         true},
        {"odd N, last from a high half",
         {.sampleCount = 3, .coding = 0, .data = {0x7F, 0x8F, 0xFF}},
         Bytes({0x0B, 0x00, 0xED, 0xFF, 0xE9, 0xFF}),
         true},
    };
    for (const Case& c : cases) {
        const QByteArray wave = Wave(c.fields);
        ASSERT_EQ(wave.size(), qsizetype(44 + 2 * c.fields.sampleCount)) << c.name;
        EXPECT_EQ(c.whole ? SamplesOf(wave) : wave.right(2), c.samples) << c.name;
    }
}

TEST_F(PreviewWaveTest, WhatTheFileDoesNotHoldIsSilence) {
    struct Case {
        const char* name;
        SoundFields fields;
        QByteArray samples;
    };
    const std::vector<Case> cases = {
        {"unknown coding",
         {.sampleCount = 3, .coding = 3, .data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
         QByteArray(6, '\0')},
        {"coding 0x80",
         {.sampleCount = 2, .coding = 0x80, .data = {0x11, 0x22, 0x33, 0x44}},
         QByteArray(4, '\0')},
        {"16-bit, half a sample left",
         {.sampleCount = 3, .coding = 2, .data = {0x34, 0x12, 0x56}},
         Bytes({0x34, 0x12, 0, 0, 0, 0})},
        {"8-bit cut short", {.sampleCount = 3, .coding = 1, .data = {0x80}}, Bytes({0x00, 0x80, 0, 0, 0, 0})},
        // The decoder's drift over missing bytes would be a tone; the missing samples are plain zero.
        {"ADPCM cut short",
         {.sampleCount = 4, .coding = 0, .data = {0x7F}},
         Bytes({0x0B, 0x00, 0xED, 0xFF, 0, 0, 0, 0})},
        {"no data at all", {.sampleCount = 2, .coding = 2}, QByteArray(4, '\0')},
        {"no samples", {.sampleCount = 0, .coding = 2, .data = {1, 2}}, QByteArray()},
    };
    for (const Case& c : cases) EXPECT_EQ(SamplesOf(Wave(c.fields)), c.samples) << c.name;
}

TEST_F(PreviewWaveTest, HeaderCutShortReadsAsZeroFields) {
    // "TOLM" and a sample count, nothing more: coding 0 from the zeroed buffer, no data, silence.
    const QString path =
        WriteFile(dir.filePath("short.tlm"), QByteArray("TOLM") + Bytes({0, 0, 0, 0, 3, 0, 0, 0}));
    const std::optional<QByteArray> wave = ReadPreviewWave(path, op);
    ASSERT_TRUE(wave);
    EXPECT_EQ(SamplesOf(*wave), QByteArray(6, '\0'));
}

TEST_F(PreviewWaveTest, ImpossibleSampleCountsAreRefused) {
    struct Case {
        const char* name;
        SoundFields fields;
        bool refused;
    };
    std::vector<Case> cases;
    // A 600-byte file claiming 2^31 samples, in every coding.
    for (std::uint8_t coding : {0, 1, 2, 3})
        cases.push_back(
            {"600 bytes, 2^31 samples",
             {.sampleCount = 0x80000000u, .coding = coding, .data = std::vector<std::uint8_t>(88, 1)},
             true});
    cases.push_back({"all ones", {.sampleCount = 0xFFFFFFFFu, .coding = 2}, true});
    // A file may lack up to a minute of samples at its end.
    cases.push_back({"a minute missing", {.sampleCount = 1323000, .coding = 2}, false});
    cases.push_back({"a sample more", {.sampleCount = 1323001, .coding = 2}, true});
    cases.push_back(
        {"ADPCM holds two per byte",
         {.sampleCount = 1323000 + 200, .coding = 0, .data = std::vector<std::uint8_t>(100, 0x11)},
         false});
    cases.push_back({"16-bit holds half",
                     {.sampleCount = 1323000 + 51, .coding = 2, .data = std::vector<std::uint8_t>(100, 0x11)},
                     true});
    for (const Case& c : cases) {
        ScriptedOperator caseOp;
        const std::optional<QByteArray> wave = ReadPreviewWave(Sound(c.fields), caseOp);
        EXPECT_EQ(!wave.has_value(), c.refused) << c.name;
        if (!c.refused) {
            EXPECT_EQ(wave->size(), qsizetype(44 + 2 * std::uint64_t(c.fields.sampleCount))) << c.name;
            continue;
        }
        ASSERT_EQ(caseOp.messages.size(), 1u) << c.name;
        EXPECT_EQ(caseOp.messages[0].caption, "Ошибка");
        EXPECT_NE(caseOp.messages[0].text.find("не может быть прослушан"), std::string::npos)
            << caseOp.messages[0].text;
    }
}

TEST_F(PreviewWaveTest, AWaveOfMoreThanAnHourIsRefusedWhateverTheFileHolds) {
    const std::uint32_t hour = 22050 * 3600;
    struct Case {
        const char* name;
        std::uint32_t sampleCount;
        std::uint8_t coding;
        qint64 size;  // a sparse file: the header, then a hole up to this size
        bool refused;
    };
    const Case cases[] = {
        // An unknown coding with the largest count: 4.2 GB of wave before this refusal.
        {"1 GiB, unknown coding, 2^32 - 1 samples", 0xFFFFFFFFu, 7, qint64(1) << 30, true},
        {"1 GiB of 8-bit samples, an hour and one", hour + 1, 1, qint64(1) << 30, true},
        {"an hour of 8-bit samples", hour, 1, 512 + qint64(hour), false},
    };
    for (const Case& c : cases) {
        const QString path = Sound({.sampleCount = c.sampleCount, .coding = c.coding});
        ASSERT_TRUE(QFile(path).resize(c.size));
        ScriptedOperator caseOp;
        const std::optional<QByteArray> wave = ReadPreviewWave(path, caseOp);
        EXPECT_EQ(!wave.has_value(), c.refused) << c.name;
        if (!c.refused) {
            EXPECT_EQ(wave->size(), 44 + 2 * qsizetype(hour)) << c.name;
            EXPECT_TRUE(caseOp.messages.empty());
            continue;
        }
        EXPECT_EQ(caseOp.Texts(),
                  std::vector<std::string>{"Файл " + path.toStdString() +
                                           " не может быть прослушан: число отсчетов в заголовке (" +
                                           std::to_string(c.sampleCount) + ") дает больше часа звучания"})
            << c.name;
    }
}

TEST(PreviewWaveSize, ThirtyTwoBitFieldsBound) {
    // 2·N + 36 must fit in 32 bits: N = 2147483629 is the largest.
    EXPECT_TRUE(WaveFits(2147483629u));
    EXPECT_FALSE(WaveFits(2147483630u));
    std::uint8_t h[44];
    PutWaveHeader(h, 2147483629u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h + 4), 4), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h + 40), 4), Bytes({0xDA, 0xFF, 0xFF, 0xFF}));
}

TEST_F(PreviewWaveTest, UnopenableFileThrows) {
    EXPECT_THROW(ReadPreviewWave(dir.filePath("missing.tlm"), op), std::runtime_error);
    EXPECT_THROW(ReadPreviewWave(QString(), op), std::runtime_error);
    EXPECT_TRUE(op.messages.empty());
}

// The player's states through a recording output.
class PlayerStates : public PreviewWaveTest {
  protected:
    void SetUp() override {
        a = Sound({.sampleCount = 2, .coding = 2, .data = {1, 0, 2, 0}});
        b = Sound({.sampleCount = 1, .coding = 2, .data = {9, 0}});
        player.playingChanged = [this](bool playing) { pictures.push_back(playing ? 5 : 4); };
    }
    // What the output was told, as "play:<first sample>" and "stop".
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const auto& c : output.calls)
            out.push_back(c.play ? "play:" + std::to_string(int(c.wave.at(44))) : "stop");
        return out;
    }

    QString a, b;
    RecordingSoundOutput output;
    PreviewPlayer player{output, op};
    std::vector<int> pictures;  // the play button's pictures, in order
};

TEST_F(PlayerStates, PlayButtonPlaysAndStops) {
    player.PlayButtonClicked(a);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(output.calls.at(0).wave, player.Wave());
    player.PlayButtonClicked(a);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play:1", "stop"}));
    EXPECT_EQ(pictures, (std::vector<int>{5, 4}));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(PlayerStates, RowChangesWhilePlaying) {
    player.PlayButtonClicked(a);
    player.CurrentRowChanged(2, b);          // another row
    player.CurrentRowChanged(2, b);          // the playing row again: from its start
    player.CurrentRowChanged(0, QString());  // the header row
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play:1", "stop", "play:9", "stop", "play:9", "stop"}));
    EXPECT_EQ(pictures, (std::vector<int>{5, 4, 5, 4, 5, 4}));
}

TEST_F(PlayerStates, RowChangesWhileStoppedStartNothing) {
    player.CurrentRowChanged(1, a);
    player.CurrentRowChanged(0, QString());
    player.StopPreview();
    EXPECT_TRUE(output.calls.empty());
    EXPECT_TRUE(pictures.empty());
}

TEST_F(PlayerStates, SoundStopsBeforeItsWaveIsFreed) {
    struct CheckingOutput : RecordingSoundOutput {
        PreviewPlayer* player = nullptr;
        std::vector<bool> waveAliveAtStop;
        void Stop() override {
            waveAliveAtStop.push_back(player->IsPlaying() && player->Wave().constData() == playing);
            RecordingSoundOutput::Stop();
        }
    } checking;
    PreviewPlayer p(checking, op);
    checking.player = &p;
    p.StartPreview(a);
    p.CurrentRowChanged(1, b);
    p.StopPreview();
    EXPECT_EQ(checking.waveAliveAtStop, (std::vector<bool>{true, true}));
}

TEST_F(PlayerStates, FailedStartsLeaveThePlayerStopped) {
    // The header row's empty path and a missing file: the open error goes to the caller.
    EXPECT_THROW(player.PlayButtonClicked(QString()), std::runtime_error);
    EXPECT_THROW(player.PlayButtonClicked(dir.filePath("gone.tlm")), std::runtime_error);
    EXPECT_FALSE(player.IsPlaying());
    // A refused file while another plays: the old one stops, the new one does not start.
    const QString bad = Sound({.sampleCount = 0x80000000u, .coding = 2});
    player.PlayButtonClicked(a);
    player.CurrentRowChanged(3, bad);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play:1", "stop"}));
    EXPECT_EQ(pictures, (std::vector<int>{5, 4}));
    EXPECT_EQ(op.messages.size(), 1u);
}

TEST_F(PlayerStates, WithoutSoundOutputThePlayerGoesOnAndSaysSoOnce) {
    output.available = false;
    player.PlayButtonClicked(a);
    EXPECT_TRUE(player.IsPlaying());
    player.CurrentRowChanged(2, b);
    player.PlayButtonClicked(b);
    player.PlayButtonClicked(a);
    EXPECT_EQ(pictures, (std::vector<int>{5, 4, 5, 4, 5}));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, NoSoundOutputText);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::Ok);
}

}  // namespace
