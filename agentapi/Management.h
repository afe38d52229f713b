// How a handle's agent keys are kept fresh: they arrive in the replies to management polls.
#pragma once

#include <span>

#include "QxAgentAPI.h"

struct QxAgentHandle;

// Stores the agent keys among a reply's records. A reply without any record confirms the keys held.
// Returns 1.
int QxAgentKeyStore_ApplyManagementAttributes(QxAgentHandle& handle, std::span<const QxAttribute> records);

// Polls when the keys are stale. Threads that come at the same time wait for one poll, so the caller must not
// hold the store's lock. Returns 1 even when the poll fails: the keys then stay stale.
int QxAgentKeyStore_Refresh(QxAgentHandle& handle);
