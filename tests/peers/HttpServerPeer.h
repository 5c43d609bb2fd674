// A stand-in web server for the HTTP client's tests: it reads each request head and
// answers with the bytes the test's handler gives, on as many keep-alive connections
// as the client opens.
#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/peers/PeerSocket.h"

struct HttpRequestSeen {
  QByteArray RequestLine;
  QList<QByteArray> Headers;                        // "Name: value", as sent
  int Connection = 0;                               // which accepted connection carried it, from 0
  QByteArray Header(const QByteArray &name) const;  // value of the first match, trimmed
};

struct HttpReply {
  QByteArray Bytes;    // status line, headers and body, as they go out
  bool Close = false;  // close the connection after sending
  bool Stall = false;  // send, then hold the connection open until the server stops
  // After the bytes, this many filler bytes, sent piece by piece (never held whole)
  // until the client stops taking them.
  std::int64_t Stream = 0;
  // A plain answer with Content-Length.
  static HttpReply Make(int status, const QByteArray &reason, const QByteArray &body,
                        const QList<QByteArray> &headers = {});
};

class TestHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestSeen &request)>;

  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer &) = delete;
  TestHttpServer &operator=(const TestHttpServer &) = delete;

  std::uint16_t Port() const { return port_; }
  QByteArray BaseUrl() const;  // "http://127.0.0.1:port"
  int ConnectionCount() const { return connections_; }
  // Filler bytes of streamed replies that the system took from the server.
  std::int64_t BytesStreamed() const { return streamed_; }
  std::vector<HttpRequestSeen> Requests() const;

 private:
  void Accept();
  void Serve(std::unique_ptr<PeerConnection> connection, int index);
  // False when the client went away (or the server stops) before all went out.
  bool StreamFiller(int fd, std::int64_t count);

  Handler handler_;
  std::unique_ptr<PeerListener> listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::int64_t> streamed_{0};
  mutable std::mutex mutex_;  // guards requests_ and servers_
  std::vector<HttpRequestSeen> requests_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};
