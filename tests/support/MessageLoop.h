#pragma once

#include <functional>

/** Running the message loop from a test, which plays the part of the program's own loop. */
namespace testsupport
{
/** Runs the message loop until the condition holds; false when it did not within the time. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 30000);

/** Runs every message already waiting, and those they post in turn. */
void pumpPending();
} // namespace testsupport
