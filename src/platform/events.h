// Window messages for the frame loop, already translated to the show's key codes
// (Escape 27, Tab 9, Shift 16, Left 37, Right 39; wheel 120 per notch). Main thread only.
#pragma once

namespace platform {

enum class EventType { None, KeyDown, KeyUp, Wheel, Quit };

struct Event {
  EventType type = EventType::None;
  int key = 0;    // KeyDown/KeyUp: virtual-key code 0..255
  int wheel = 0;  // Wheel: delta, 120 per notch, positive moves forward
};

// The show's key codes (virtual-key numbers); letters and digits are their capital ASCII codes.
namespace keys {
constexpr int Tab = 9, Return = 13, Shift = 16, Escape = 27, Space = 32;
constexpr int Left = 37, Up = 38, Right = 39, Down = 40;
}  // namespace keys

// Pumps the system queue and takes at most one message (one per frame, as the loop expects).
bool pollEvent(Event& event);
// Queues a message as if it came from the window system (for tests and scripted runs).
void injectEvent(const Event& event);

}  // namespace platform
