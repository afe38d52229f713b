#pragma once

// The transports' start of the socket layer: made by the first of them, and taken back at unload.
class QxWinSockInit {
 public:
  static QxWinSockInit& Instance();

  QxWinSockInit();
  QxWinSockInit(const QxWinSockInit&) = delete;
  QxWinSockInit& operator=(const QxWinSockInit&) = delete;
  ~QxWinSockInit();

 private:
  bool started_;
};
