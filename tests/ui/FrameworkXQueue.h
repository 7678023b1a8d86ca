#pragma once

// The framework's own connection to the X server, seen from a test: what waits on the wire
// for its event callback, and what waits in Xlib's queue, read but not handled yet.

namespace uitest
{

// Waits until the X server has sent the framework's connection something not read yet
// (without reading it); false after timeoutMs, or without a connection.
bool waitForFrameworkInput (int timeoutMs);

// Makes a round trip on the framework's connection, as the framework does from its own
// timers (after a paint, when it frees its paint image): whatever the server had sent
// before the answer is read into Xlib's queue, and nothing is new on the wire afterwards.
void readFrameworkConnectionAhead();

// How many events Xlib has read from the framework's connection that the framework has
// not handled yet (no request to the server).
int frameworkEventsQueued();

} // namespace uitest
