#include "agentapi/RequestCall.h"

#include "base/Text.h"

namespace qx {
namespace {

TraceFields FieldsOf(const CallArguments& arguments) {
  TraceFields fields{{TraceField::TransactionId, arguments.transactionId},
                     {TraceField::Address, arguments.clientAddress}};
  if (const QxResourceContext* resource = arguments.resource) {
    fields.Add({{TraceField::AgentName, TextOf(resource->agentName)},
                {TraceField::Address, TextOf(resource->attr217)},
                {TraceField::ResourceAttr201, TextOf(resource->attr201)},
                {TraceField::ResourceAttr202, TextOf(resource->attr202)}});
  }
  if (const QxRealmContext* realm = arguments.realm) {
    fields.Add({{TraceField::RealmAttr150, TextOf(realm->attr150)},
                {TraceField::RealmAttr203, TextOf(realm->attr203)},
                {TraceField::Realm, TextOf(realm->attr203)}});
  }
  if (arguments.credentials) fields.Add({{TraceField::UserName, TextOf(arguments.credentials->userName)}});
  return fields;
}

}  // namespace

void TraceEntry(TraceSite site, const CallArguments* arguments, SourcePosition where) noexcept {
  Tracer(where).Enter(site);
  if (arguments) Tracer(where).Arguments(site, FieldsOf(*arguments));
}

}  // namespace qx
