// What a read, a conversion or a write did, as a value: the core tells, the
// front ends show (the described procedures through the errorBox hook, the
// command line on standard error and in its exit status).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace marlgate {

// In the order Outcome::Add takes the worse of two.
enum class OutcomeKind {
  Unchanged,  // done: the target already held what it would get and was left as it was
  Done,       // everything was done
  Partial,    // done, but some entries were left out; the messages list them
  Refused,    // nothing was done, for the reason in the message; every file as it was
  Failed,     // it could not be done: the message names the path
};

class [[nodiscard]] Outcome {
 public:
  Outcome() = default;  // done
  static Outcome Done() { return {}; }
  static Outcome Unchanged() {
    Outcome outcome;
    outcome.kind_ = OutcomeKind::Unchanged;
    return outcome;
  }
  static Outcome Partial(std::string message) {
    return Outcome(OutcomeKind::Partial, std::move(message), {});
  }
  static Outcome Refused(std::string message) {
    return Outcome(OutcomeKind::Refused, std::move(message), {});
  }
  static Outcome Failed(std::string message, std::string path) {
    return Outcome(OutcomeKind::Failed, std::move(message), std::move(path));
  }
  // A source that is not there (no such file, or no file or folder of the
  // kind the reader reads): a failure the window passes over for the
  // sources it reads as empty when missing.
  static Outcome Missing(std::string message, std::string path) {
    Outcome outcome = Failed(std::move(message), std::move(path));
    outcome.missing_ = true;
    return outcome;
  }

  OutcomeKind kind() const { return kind_; }
  bool operator==(OutcomeKind kind) const { return kind_ == kind; }
  // Unchanged, Done or Partial: what was asked for was done.
  bool Succeeded() const { return kind_ != OutcomeKind::Refused && kind_ != OutcomeKind::Failed; }
  bool SourceMissing() const { return missing_; }
  // The texts to show, one error box each, in the order they arose; none
  // for Done.
  const std::vector<std::string>& Messages() const { return messages_; }
  // The file or folder of the first failure; empty otherwise.
  const std::string& Path() const { return path_; }

  // Adds what a later step told: the kind is the worse of the two (Failed
  // over Refused over Partial over Done over Unchanged), the messages
  // follow these.
  void Add(Outcome later);

 private:
  Outcome(OutcomeKind kind, std::string message, std::string path)
      : kind_(kind), path_(std::move(path)) {
    if (!message.empty()) messages_.push_back(std::move(message));
  }

  OutcomeKind kind_ = OutcomeKind::Done;
  std::vector<std::string> messages_;
  std::string path_;
  bool missing_ = false;
};

inline void Outcome::Add(Outcome later) {
  if (static_cast<int>(later.kind_) > static_cast<int>(kind_)) {
    kind_ = later.kind_;
    missing_ = later.missing_;
  }
  if (path_.empty()) path_ = std::move(later.path_);
  for (std::string& message : later.messages_) messages_.push_back(std::move(message));
}

}  // namespace marlgate
