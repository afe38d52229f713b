// The names under which operators select, and read, components and fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "logging/TraceIds.h"

namespace qx::logging {

struct ComponentName {
  TraceComponent id;
  std::string_view name;
};

inline constexpr ComponentName kComponentNames[] = {
    {TraceComponent::Init, "Init"},
    {TraceComponent::UnInit, "UnInit"},
    {TraceComponent::IsProtected, "IsProtected"},
    {TraceComponent::Login, "Login"},
    {TraceComponent::ChangePassword, "ChangePassword"},
    {TraceComponent::Validate, "Validate"},
    {TraceComponent::Logout, "Logout"},
    {TraceComponent::Authorize, "Authorize"},
    {TraceComponent::Audit, "Audit"},
    {TraceComponent::FreeAttributes, "FreeAttributes"},
    {TraceComponent::UpdateAttributes, "UpdateAttributes"},
    {TraceComponent::GetSessionVariables, "GetSessionVariables"},
    {TraceComponent::SetSessionVariables, "SetSessionVariables"},
    {TraceComponent::DelSessionVariables, "DelSessionVariables"},
    {TraceComponent::Tunnel, "Tunnel"},
    {TraceComponent::GetConfig, "GetConfig"},
    {TraceComponent::DoManagement, "DoManagement"},
    {TraceComponent::GetSingleUseCookie, "GetSingleUseCookie"},
    {TraceComponent::SetSingleUseCookie, "SetSingleUseCookie"},
    {TraceComponent::DelSingleUseCookie, "DelSingleUseCookie"},
    {TraceComponent::RequestEngine, "RequestEngine"},
    {TraceComponent::Cluster, "Cluster"},
    {TraceComponent::Server, "Server"},
    {TraceComponent::ConnectionService, "ConnectionService"},
    {TraceComponent::Statistics, "Statistics"},
};

struct FieldName {
  TraceField id;
  std::string_view name;
  std::size_t width;  // of its column in the fixed format
};

// In the order of the columns. The message comes last, where it needs no width.
inline constexpr FieldName kFieldNames[] = {
    {TraceField::Source, "Source", 32},
    {TraceField::Reserved2, "Reserved2", 2},
    {TraceField::Reserved3, "Reserved3", 2},
    {TraceField::Reserved4, "Reserved4", 2},
    {TraceField::Reserved5, "Reserved5", 2},
    {TraceField::Reserved6, "Reserved6", 2},
    {TraceField::Function, "Function", 36},
    {TraceField::ReturnCode, "ReturnCode", 11},
    {TraceField::UserName, "UserName", 32},
    {TraceField::Realm, "Realm", 32},
    {TraceField::AgentName, "AgentName", 32},
    {TraceField::TransactionId, "TransactionId", 40},
    {TraceField::RealmAttr150, "RealmAttr150", 40},
    {TraceField::Address, "Address", 48},
    {TraceField::Port, "Port", 5},
    {TraceField::ResourceAttr201, "ResourceAttr201", 64},
    {TraceField::ResourceAttr202, "ResourceAttr202", 64},
    {TraceField::RealmAttr203, "RealmAttr203", 32},
    {TraceField::State, "State", 8},
    {TraceField::ClusterId, "ClusterId", 11},
    {TraceField::Count, "Count", 11},
    {TraceField::FreeCount, "FreeCount", 11},
    {TraceField::BusyCount, "BusyCount", 11},
    {TraceField::AverageResponse, "AverageResponse", 11},
    {TraceField::CurrentThroughput, "CurrentThroughput", 11},
    {TraceField::MinThroughput, "MinThroughput", 11},
    {TraceField::MaxThroughput, "MaxThroughput", 11},
    {TraceField::MinActive, "MinActive", 11},
    {TraceField::Message, "Message", 0},
};

// The part of a code that tells its component.
constexpr std::uint32_t ComponentNumber(std::uint32_t code) {
  constexpr int kComponentShift = 16;
  return code >> kComponentShift;
}

// The component's place in kComponentNames.
constexpr std::optional<std::size_t> FindComponent(std::uint32_t code) {
  for (std::size_t i = 0; i < std::size(kComponentNames); ++i) {
    if (ComponentNumber(static_cast<std::uint32_t>(kComponentNames[i].id)) == ComponentNumber(code)) return i;
  }
  return std::nullopt;
}

constexpr std::string_view NameOf(TraceField field) {
  for (const FieldName& entry : kFieldNames) {
    if (entry.id == field) return entry.name;
  }
  return {};
}

}  // namespace qx::logging
