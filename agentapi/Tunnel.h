#pragma once

#include "QxAgentAPI.h"

// Does the work of Qx_AgentApi_Tunnel. The library does not export it, and `reserved` is not read.
int Qx_AgentApi_TunnelEx(void* handle, uint32_t unused, const char* clientAddress, const char* transactionId,
                         const QxResourceContext* resource, const QxTunnelRequest* tunnel, int* outCount,
                         QxAttribute** outAttributes, void* reserved);
