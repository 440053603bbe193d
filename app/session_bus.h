// The desktop's session bus, over which the program shows its work outside its window.
#pragma once

class QDBusMessage;

namespace qm {

// Sends a signal, or a call whose answer is not awaited, on the session bus. Without a session bus
// nothing is sent and nothing is reported: the program works the same. False when not sent.
bool SendOnSessionBus(const QDBusMessage& message);

}  // namespace qm
