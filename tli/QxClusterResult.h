#pragma once

// How a handshake, or an operation of a server handle or a cluster, ended.
enum class QxClusterResult {
  // This one request failed, for a reason that says nothing about the server's health: it is too large,
  // memory ran out, or its reply did not decrypt. It is not tried again.
  RequestFailed = -1,
  Success = 0,
  Failure = 1,
  TimedOut = 2,
  SendFailed = 3,      // in the handshake
  ConnectFailed = 11,  // or a timed-out connection was given up
  NoUsableConnection = 13,
  // The handshake broke down, or the shared secret could not be read or stored. Of a cluster: it has no room
  // for another server, or none could be enabled.
  Refused = 15,
  SecretPushed = 16,  // the handshake succeeded, and the server sent a new shared secret
};
