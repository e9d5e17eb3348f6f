#pragma once

// The most outputs of a device the engine creates and feeds: the first ones
// by channel number; any further outputs are left alone.
inline constexpr int kMaxChannels = 8;

// The streams the engine holds: the one playing and the one queued to follow
// it without a gap.
inline constexpr int kStreamSlots = 2;
