// The job base classes, the reply check and the group job.
#include "connection/UnitJobs.h"

#include <atomic>
#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOvantProtocol.h"

namespace {

// Set during static initialisation, read by the connection threads.
std::atomic<TPushedMessageReader> &PushedMessageReader() {
  // A function-local static is built on the first call, so a reader registered while another unit
  // initialises its statics never meets an atomic that is not constructed yet.
  static std::atomic<TPushedMessageReader> reader{nullptr};
  return reader;
}

}  // namespace

void SetPushedMessageReader(TPushedMessageReader reader) {
  PushedMessageReader().store(reader);
}

namespace {

// The class as the source spells it ("TSNembJob"), for the people who read the log:
// demangled, without the scopes (namespaces, enclosing functions) it is declared in.
QString ReadableClassName(const std::type_info &type) {
  // Keeps what follows the last "::" outside any brackets. "a::TBox<b::TItem>" gives
  // "TBox<b::TItem>", because the inner "::" sits at depth 1; "f(x::Y)::TLocal" gives "TLocal". If
  // demangling fails, the raw type name goes through the same scan.
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  const QString name =
      QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
  qsizetype start = 0;
  int depth = 0;  // inside template arguments or a function's parameters
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == u'<' || c == u'(') ++depth;
    if (c == u'>' || c == u')') --depth;
    if (depth == 0 && c == u':' && i + 1 < name.size() && name[i + 1] == u':') start = i + 2;
  }
  return name.mid(start);
}

}  // namespace

std::int64_t JobTickCount() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TIdJob::TIdJob(TDoneEvent onDone) : OnDone(std::move(onDone)), CreatedTick(JobTickCount()) {}

// typeid on *this yields the most derived class, so the subclasses get their own name in the log
// without overriding this.
void TIdJob::GetDescription(QString &text) const {
  text =
      Description +
      QStringLiteral("Class=%1 Job=%2").arg(ReadableClassName(typeid(*this)), GetCmdName(Command));
}

// The base only stamps the start. An override calls it first, as TGroupOfJobs does, or StartTick
// stays 0.
void TIdJob::Execute(TIdBaseClient &) {
  StartTick = JobTickCount();
}

// Kind and code are stored before the text is looked up, so Failed() is already right if the
// lookup throws; the text then describes that exception instead.
void TIdJob::SetError(TErrorSource kind, std::int32_t code, const QString &failureText) {
  errorKind_ = kind;
  errorCode_ = code;
  try {
    errorText_ = GetJobErrorText(kind, code, failureText);
  } catch (const std::exception &e) {
    errorText_ = QStringLiteral(
                     "При расшифровке ошибки под номером %1%2. Возникла "
                     "исключительная ситуация \"%3\"")
                     .arg(GetErrorSourceName(kind))
                     .arg(code)
                     .arg(QString::fromUtf8(e.what()));
  }
}

bool TIdJob::CheckReply(TIdBaseClient &client, std::uint8_t received, std::uint8_t expected) {
  // Loops only for pushed messages. With two pushes ahead of the expected byte, two jobs are
  // queued on the client and the third pass returns false.
  for (;;) {
    if (received == expected) return false;
    switch (received) {
      case cmdERR:
        // The first error carries 12 bytes with the code in the leading four, and that code is
        // echoed to the server. On a job that has already failed, just the code is read and
        // replaced; kind and text stay.
        if (errorCode_ == 0) {
          const QByteArray body = client.ReadBytes(12, QStringLiteral(" error"));
          const std::int32_t code = ReadInt32At(body, 0);
          SetError(esServer, code);
          QByteArray echo;
          AppendInt32(echo, code);
          client.SendCmdData(cmdERR, echo, QStringLiteral("echo"));
        } else {
          ReplaceErrorCode(client.ReadInt32(QStringLiteral(" error")));
        }
        return true;
      case cmdEND:
        throw TEndWorkException(client.ReadInt32(QStringLiteral(" end code")));
      case cmdRNemb: {
        const TPushedMessageReader read = PushedMessageReader().load();
        if (!read) {
          SetUserError(kUserErrInvalidCommand);
          return true;
        }
        // The reader must consume the whole body, since the very next byte is taken as a command.
        client.QueueJob(read(client));
        received = client.ReadCmd();
        break;
      }
      default:
        SetUserError(kUserErrInvalidCommand);
        return true;
    }
  }
}

TGroupOfJobs::TGroupOfJobs(TDoneEvent onDone) : TJob(std::move(onDone)) {}

// The group takes ownership. The job must not be null: the other methods dereference the children
// unchecked.
void TGroupOfJobs::AddJob(std::unique_ptr<TIdJob> job) {
  children_.push_back(std::move(job));
}

TIdJob *TGroupOfJobs::GetJob(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

// With StopAtFirstFailure off, a failed child leaves the group's own error unset, so the children
// have to be asked too.
bool TGroupOfJobs::HasError() const {
  if (Failed()) return true;
  for (const auto &child : children_) {
    if (child->Failed()) return true;
  }
  return false;
}

// Children come first: the one that really failed stands before those cancelled because of it, so
// its text wins over the cancellation text.
QString TGroupOfJobs::GetErrorText() const {
  for (const auto &child : children_) {
    if (child->Failed()) return child->ErrorText();
  }
  return ErrorText();
}

// A child that has not run has no error either and counts as succeeded, so ask after Execute.
TIdJob *TGroupOfJobs::FirstSucceeded() const {
  for (const auto &child : children_) {
    if (!child->Failed()) return child.get();
  }
  return nullptr;
}

// Afterwards the indexes for GetJob refer to the failed children only, while SucceededCount keeps
// its value.
int TGroupOfJobs::ExtractSucceeded(std::vector<std::unique_ptr<TCustomJob>> &list) {
  int moved = 0;
  std::vector<std::unique_ptr<TIdJob>> kept;
  for (auto &child : children_) {
    if (child->Failed()) {
      kept.push_back(std::move(child));
    } else {
      list.push_back(std::move(child));
      ++moved;
    }
  }
  children_ = std::move(kept);
  return moved;
}

void TGroupOfJobs::ExecuteChild(TIdJob &child, TIdBaseClient &client) {
  child.Execute(client);
}

void TGroupOfJobs::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  for (int i = 0; i < GetCount(); ++i) {
    currentIndex_ = i;
    if (!client.Connected()) {
      SetError(esUser, kUserErrServerClosed);
      return;
    }
    TIdJob &child = *children_[static_cast<std::size_t>(i)];
    ExecuteChild(child, client);
    if (!child.Failed()) ++succeeded_;
    if (StopAtFirstFailure && child.Failed()) {
      // Moves past the failed child so that SetError spares its own error. If child 2 of five
      // fails, children 3 and 4 are marked cancelled and succeeded_ is 2.
      currentIndex_ = i + 1;
      SetError(esUser, kUserErrGroupCancelled);
      return;
    }
  }
}

// Starts at the current child: those that finished earlier keep their results, while it and the
// ones after it get the group's error.
void TGroupOfJobs::SetError(TErrorSource kind, std::int32_t code, const QString &failureText) {
  TJob::SetError(kind, code, failureText);
  for (int i = std::max(currentIndex_, 0); i < GetCount(); ++i) {
    children_[static_cast<std::size_t>(i)]->SetError(kind, code, failureText);
  }
}
