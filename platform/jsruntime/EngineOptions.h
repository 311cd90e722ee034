#pragma once

namespace jsruntime {

// How the device runs the engine, set once per process before its first context:
//   - no optimising compiler tiers (the interpreter and the baseline compiler only). The phone
//     gives an app's script context no optimising compiler either; here what the optimising
//     tiers compiled and kept for it made the resident size of a long session keep climbing for
//     the first million calls, and they won little on the bridge's short paths.
//   - the collector keeps its young generation at its own size however often it runs: left to
//     itself it lets that generation grow to eight times the size when collections come close
//     together, so a burst of events raised the resident size by as much again.
// The bench's engine floors run with the same settings, so each figure is set beside the engine
// as the app has it.
void configureEngine();

}  // namespace jsruntime
