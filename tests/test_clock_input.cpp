// The show clock (counter and music modes, pause), the input step (Tab, arrows, wheel, Shift),
// keys through the window system's queue, and the end of the show.
#include <gtest/gtest.h>

#include <cmath>

#include "music/embedded_song.h"
#include "platform/events.h"
#include "scene/show_root.h"
#include "shell/input.h"
#include "shell/music_playback.h"
#include "shell/show.h"
#include "support/gl_test.h"

namespace {
// Drives the show's clock, input step and frame end with counter values, key events and times
// chosen by each test, so that no result depends on real time. The clock tests call updateClock
// directly, with FakeMusic standing for the player. The input tests fill InputState by hand or
// through handleEvent and then let inputStep apply it to a ShowRoot. The WindowQueue tests inject
// events and poll them back, and they empty the shared queue first because they compare events one
// for one. The counter tests use one billion ticks per second, so 5 * kHz means five seconds.
constexpr std::uint64_t kHz = 1000000000ull;

// A music link whose two answers are plain fields, so a test sets the position the clock will read
// next without any player or audio device.
struct FakeMusic : MusicClockLink {
  bool fakePlaying = false;
  std::int32_t fakePosition = 0;
  bool playing() override { return fakePlaying; }
  std::int32_t playPosition() override { return fakePosition; }
};
}  // namespace

TEST(DemoClock, CounterModeAdvancesUnlessPaused) {
  ShowRoot root;
  // The clock adds the distance from lastCounter: from 5 s to 5.5 s gives 0.5.
  root.lastCounter = 5 * kHz;
  root.updateClock(5 * kHz + kHz / 2, kHz);
  EXPECT_FLOAT_EQ(root.time, 0.5f);
  root.paused = true;
  // Time holds at 0.5 while the reference moves to 9 s. The step to 10 s then adds just 1 s,
  // giving 1.5; with the reference left at 5.5 s, the whole pause would be added too.
  root.updateClock(9 * kHz, kHz);
  EXPECT_FLOAT_EQ(root.time, 0.5f);
  EXPECT_EQ(root.lastCounter, 9 * kHz);  // paused still moves the reference
  root.paused = false;
  root.updateClock(10 * kHz, kHz);
  EXPECT_FLOAT_EQ(root.time, 1.5f);
}

TEST(DemoClock, MusicModeReadsThePlayPositionAndCounterContinuesWithoutJump) {
  ShowRoot root;
  FakeMusic music;
  root.music = &music;
  music.fakePlaying = true;
  // A position below zero gives a time before the start: -65536 / 176400 = -0.371519. The later
  // position of 3 * 176400 gives 3.0 by the same division.
  music.fakePosition = -65536;
  root.updateClock(1 * kHz, kHz);
  EXPECT_NEAR(root.time, -0.371519f, 1e-6f);
  music.fakePosition = 176400 * 3;
  root.updateClock(2 * kHz, kHz);
  EXPECT_FLOAT_EQ(root.time, 3.0f);
  music.fakePlaying = false;  // music stopped: the counter carries on from 3.0
  // The quarter second is counted from the update at 2 s, so updates in music mode have to move
  // lastCounter as well; an older reference would make the time jump here.
  root.updateClock(2 * kHz + kHz / 4, kHz);
  EXPECT_FLOAT_EQ(root.time, 3.25f);
}

// An arrow or one wheel notch of 120 moves the time by 0.0099999, and Shift makes that ten times
// as much. Two notches back with Shift therefore give -2 * 0.099999 = -0.199998.
TEST(InputStep, ScrubsOnlyWhilePausedTenTimesWithShift) {
  struct Case {
    bool paused;
    int heldKey;
    bool shift;
    int wheel;
    float moved;
  } cases[] = {
      {false, platform::keys::Right, false, 0, 0.0f},     // running: arrows do nothing
      {false, 0, false, 120, 0.0f},                       // running: the wheel is discarded
      {true, platform::keys::Right, false, 0, 0.0099999f},
      {true, platform::keys::Left, false, 0, -0.0099999f},
      {true, platform::keys::Right, true, 0, 0.099999f},
      {true, 0, false, 120, 0.0099999f},                  // one notch
      {true, 0, true, -240, -0.199998f},
      {true, platform::keys::Right, false, -360, 0.0099999f},  // an arrow overrides the wheel
  };
  for (const Case& c : cases) {
    ShowRoot root;
    // Starting at 50 leaves room to move both ways. Floats there lie about 4e-6 apart, which is
    // why the moved distance is compared with a tolerance of 2e-5.
    root.time = 50.0f;
    root.paused = c.paused;
    InputState input;
    if (c.heldKey) input.keyHeld[c.heldKey] = 1;
    if (c.shift) input.keyHeld[platform::keys::Shift] = 1;
    input.wheelDelta = c.wheel;
    inputStep(input, root, nullptr, 0);
    EXPECT_NEAR(root.time - 50.0f, c.moved, 2e-5f) << "paused " << c.paused << " key " << c.heldKey;
    // The wheel is emptied even when it moved nothing, so turns made while the show runs can't add
    // up and jump the time at the next pause.
    EXPECT_EQ(input.wheelDelta, 0);
  }
}

TEST(InputStep, TabTogglesOncePerKeyDownStopsMusicAndRestartsTheCounter) {
  ShowRoot root;
  InputState input;
  // The song parsed and playing, without a stream: each press must stop it.
  MusicPlayback music(SongBytes{kEmbeddedSong, kEmbeddedSongSize});
  std::string note;
  ASSERT_TRUE(music.start(false, AudioOpenConfig(), &note)) << note;
  for (int press = 1; press <= 3; ++press) {  // auto-repeat key-downs toggle each time
    // The previous press stopped the player; without a restart the kStopped check below would pass
    // on old state.
    music.player().restart();
    ASSERT_EQ(music.player().state.load(), kPlaying);
    // No KeyUp is sent between presses, so the toggle has to follow keyPressed, not a change of
    // keyHeld. Presses 1 and 3 leave the show paused, press 2 leaves it running.
    handleEvent(input, {platform::EventType::KeyDown, platform::keys::Tab, 0});
    inputStep(input, root, &music, 1000u * press);
    EXPECT_EQ(root.paused, press % 2 == 1);
    EXPECT_EQ(root.lastCounter, 1000u * press);
    EXPECT_EQ(input.keyPressed[platform::keys::Tab], 0);  // cleared every step
    EXPECT_EQ(music.player().state.load(), kStopped) << "press " << press;
  }
  music.player().restart();
  inputStep(input, root, &music, 5000);  // no new key-down: no toggle, the music plays on
  EXPECT_TRUE(root.paused);
  EXPECT_EQ(music.player().state.load(), kPlaying);
}

TEST(Messages, EscapeAndCloseAskToQuitKeysAreRecorded) {
  InputState input;
  EXPECT_TRUE(handleEvent(input, {platform::EventType::KeyDown, platform::keys::Escape, 0}));
  EXPECT_TRUE(handleEvent(input, {platform::EventType::Quit, 0, 0}));
  EXPECT_FALSE(handleEvent(input, {platform::EventType::KeyDown, platform::keys::Right, 0}));
  EXPECT_EQ(input.keyHeld[platform::keys::Right], 1);
  EXPECT_FALSE(handleEvent(input, {platform::EventType::KeyUp, platform::keys::Right, 0}));
  EXPECT_EQ(input.keyHeld[platform::keys::Right], 0);
  // Releasing a key clears keyHeld but leaves keyPressed for the next inputStep, so a tap that
  // begins and ends between two steps still counts. Wheel events add up in the same way: 120 - 240
  // = -120.
  EXPECT_EQ(input.keyPressed[platform::keys::Right], 1);
  handleEvent(input, {platform::EventType::Wheel, 0, 120});
  handleEvent(input, {platform::EventType::Wheel, 0, -240});
  EXPECT_EQ(input.wheelDelta, -120);
}

class WindowQueue : public GlTest {};

TEST_F(WindowQueue, InjectedKeysArriveTranslatedOnePerPoll) {
  platform::Event e;
  // Events already waiting would be polled before the injected ones and shift every comparison
  // below.
  while (platform::pollEvent(e)) {
  }
  platform::injectEvent({platform::EventType::KeyDown, platform::keys::Tab, 0});
  platform::injectEvent({platform::EventType::KeyDown, platform::keys::Right, 0});
  platform::injectEvent({platform::EventType::KeyUp, platform::keys::Shift, 0});
  platform::injectEvent({platform::EventType::Wheel, 0, -120});
  platform::injectEvent({platform::EventType::KeyDown, platform::keys::Escape, 0});
  // The expected codes are written as numbers, so a changed platform::keys constant fails here
  // even if it is translated the same way in both directions.
  struct Want {
    platform::EventType type;
    int key, wheel;
  } want[] = {{platform::EventType::KeyDown, 9, 0},
              {platform::EventType::KeyDown, 39, 0},
              {platform::EventType::KeyUp, 16, 0},
              {platform::EventType::Wheel, 0, -120},
              {platform::EventType::KeyDown, 27, 0}};
  for (const Want& w : want) {
    ASSERT_TRUE(platform::pollEvent(e));
    EXPECT_EQ(e.type, w.type);
    EXPECT_EQ(e.key, w.key);
    EXPECT_EQ(e.wheel, w.wheel);
  }
  EXPECT_FALSE(platform::pollEvent(e));
}

// Each key code the show knows goes out as an SDL key and comes back as the same code (one table
// read both ways); a code with no key comes back as 0.
TEST_F(WindowQueue, EveryKnownKeyCodeSurvivesTheRoundTrip) {
  platform::Event e;
  while (platform::pollEvent(e)) {
  }
  struct Case {
    // An unknown code still produces an event: 200 arrives as a KeyDown with key 0.
    int sent, received;
  } cases[] = {{9, 9},   {13, 13}, {16, 16}, {27, 27}, {32, 32}, {37, 37}, {38, 38}, {39, 39},
               {40, 40}, {'A', 'A'}, {'Q', 'Q'}, {'Z', 'Z'}, {'0', '0'}, {'9', '9'}, {200, 0}};
  for (const Case& c : cases) {
    platform::injectEvent({platform::EventType::KeyDown, c.sent, 0});
    ASSERT_TRUE(platform::pollEvent(e)) << c.sent;
    EXPECT_EQ(e.type, platform::EventType::KeyDown) << c.sent;
    EXPECT_EQ(e.key, c.received) << c.sent;
  }
  EXPECT_FALSE(platform::pollEvent(e));
}

TEST_F(WindowQueue, ShowEndsOnlyAboveItsLastInstant) {
  GlWindow window;
  window.aspect = 1.0f;
  ShowRoot root;
  ShowState state;
  state.root = &root;
  state.window = &window;
  float exactly = kShowEnd;
  frameRender(state, &exactly);
  EXPECT_FALSE(state.done);
  // The next float after kShowEnd, about 0.000015 s later, is enough to end the show, so the
  // comparison has to be strictly greater.
  float above = std::nextafter(kShowEnd, 1000.0f);
  frameRender(state, &above);
  EXPECT_TRUE(state.done);
  EXPECT_FLOAT_EQ(kShowEnd, 202.6666717529297f);
}
