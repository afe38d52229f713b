#pragma once

#include <cstdint>

// Whether `id` is one of sixteen attribute ids, among them all whose value is a number or raw bytes.
bool QxAgentTli_IsListedAttributeId(std::int32_t id);
