// Requests on the server's table of single-use cookies. They take the arguments and give the results of
// Qx_AgentApi_SetSessionVariablesEx, values included. The library does not export them.
#pragma once

#include "QxAgentAPI.h"

int Qx_AgentApi_GetSingleUseCookie(void* handle, const QxResourceContext* resource, const char* sessionId,
                                   int variableCount, const QxAttribute* variables, int* outCount,
                                   QxAttribute** outAttributes, const char* transactionId, void* reserved);
int Qx_AgentApi_SetSingleUseCookie(void* handle, const QxResourceContext* resource, const char* sessionId,
                                   int variableCount, const QxAttribute* variables, int* outCount,
                                   QxAttribute** outAttributes, const char* transactionId, void* reserved);
int Qx_AgentApi_DelSingleUseCookie(void* handle, const QxResourceContext* resource, const char* sessionId,
                                   int variableCount, const QxAttribute* variables, int* outCount,
                                   QxAttribute** outAttributes, const char* transactionId, void* reserved);
