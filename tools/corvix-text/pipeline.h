// The threads of a streamed command: stages that hand pieces on in order
// through small bounded channels, so that reading, the operation, encoding
// and writing overlap and the run takes about as long as its slowest stage.
// The first failure of any stage stops them all; it is rethrown on the
// calling thread once every thread is joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace corvix::text_command {

// Thrown by a channel to a stage that waits on it once the run has stopped:
// it unwinds the stage, which has nothing more to do.
struct Stopped {};

// What stops a run: the first failure, kept for the calling thread, and the
// channels to wake so that no stage waits on after it.
class Halt {
 public:
  class Waker {
   public:
    virtual void Wake() = 0;

   protected:
    ~Waker() = default;
  };

  void Add(Waker& waker) {
    const std::lock_guard lock(mutex_);
    wakers_.push_back(&waker);
  }
  // Keeps `error` unless an earlier one is kept, and stops the run.
  void Fail(std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
    }
    Stop();
  }
  void Stop() {
    stopped_.store(true, std::memory_order_release);
    std::vector<Waker*> wakers;
    {
      const std::lock_guard lock(mutex_);
      wakers = wakers_;
    }
    for (Waker* w : wakers) w->Wake();
  }
  bool Stopped() const { return stopped_.load(std::memory_order_acquire); }
  void Rethrow() {
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::vector<Waker*> wakers_;
  std::exception_ptr error_;
  std::atomic<bool> stopped_{false};
};

// Pieces from one stage to the next, in order, at most `capacity` of them
// waiting. The pieces go round: Put leaves in the producer's piece the one
// the consumer gave back longest ago (its buffers keep their room, and its
// memory is the likeliest to have left the consumer's cache, which a write
// would otherwise wait on), or an empty one; Take gives back the consumer's
// previous piece.
template <typename Piece>
class Channel final : Halt::Waker {
 public:
  Channel(Halt& halt, std::size_t capacity) : halt_(halt), capacity_(capacity) { halt.Add(*this); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Hands `piece` on, waiting while the channel is full.
  void Put(Piece& piece) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return halt_.Stopped() || waiting_.size() < capacity_; });
    if (halt_.Stopped()) throw Stopped{};
    waiting_.push_back(std::move(piece));
    if (spares_.empty()) {
      piece = Piece{};
    } else {
      piece = std::move(spares_.front());
      spares_.pop_front();
    }
    notEmpty_.notify_one();
  }
  // The producer has no more pieces.
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    notEmpty_.notify_one();
  }
  // The next piece into `piece` (whose old one goes back); false at the end.
  bool Take(Piece& piece) {
    std::unique_lock lock(mutex_);
    if (spares_.size() <= capacity_) spares_.push_back(std::move(piece));
    notEmpty_.wait(lock, [&] { return halt_.Stopped() || !waiting_.empty() || closed_; });
    if (halt_.Stopped()) throw Stopped{};
    if (waiting_.empty()) return false;
    piece = std::move(waiting_.front());
    waiting_.pop_front();
    notFull_.notify_one();
    return true;
  }

 private:
  void Wake() override {
    const std::lock_guard lock(mutex_);
    notFull_.notify_all();
    notEmpty_.notify_all();
  }
  Halt& halt_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<Piece> waiting_;
  std::deque<Piece> spares_;
  bool closed_ = false;
};

// The way into a stage: `work` on each piece that comes, `end` after the
// last. A run on one thread (a small input) has its producer call them
// itself; else they run on a thread of their own (Serve), with a channel
// in between.
template <typename Piece>
class Link {
 public:
  Link(Halt& halt, bool threaded, std::function<void(Piece&)> work, std::function<void()> end)
      : work_(std::move(work)), end_(std::move(end)) {
    if (threaded) channel_.emplace(halt, kWaiting);
  }
  bool Threaded() const { return channel_.has_value(); }
  // Hands `piece` on; what is left in it is the producer's to fill again.
  void Put(Piece& piece) {
    if (channel_) return channel_->Put(piece);
    work_(piece);
  }
  void Close() {
    if (channel_) return channel_->Close();
    end_();
  }
  // The stage's thread.
  void Serve() {
    for (Piece piece; channel_->Take(piece);) work_(piece);
    end_();
  }

 private:
  static constexpr std::size_t kWaiting = 4;  // a stage is at most a few pieces ahead of the next
  std::function<void(Piece&)> work_;
  std::function<void()> end_;
  std::optional<Channel<Piece>> channel_;
};

// The threads of a run. Declared after its Halt and channels, so that it
// goes first: when a run ends early it stops them and joins every thread.
class Stages {
 public:
  explicit Stages(Halt& halt) : halt_(halt) {}
  Stages(const Stages&) = delete;
  Stages& operator=(const Stages&) = delete;
  ~Stages() {
    halt_.Stop();
    Join();
  }

  template <typename Piece>
  void Serve(Link<Piece>& link) {
    if (link.Threaded()) Start([&link] { link.Serve(); });
  }
  // `body` on a thread of its own.
  template <typename Body>
  void Start(Body body) {
    threads_.emplace_back([this, body = std::move(body)]() mutable { Guarded(body); });
  }
  // `body` on this thread, then every thread joined; rethrows the first
  // failure of any stage.
  template <typename Body>
  void Run(Body&& body) {
    Guarded(body);
    Join();
    halt_.Rethrow();
  }

 private:
  template <typename Body>
  void Guarded(Body& body) noexcept {
    try {
      body();
    } catch (const Stopped&) {
    } catch (...) {
      halt_.Fail(std::current_exception());
    }
  }
  void Join() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  Halt& halt_;
  std::vector<std::thread> threads_;
};

}  // namespace corvix::text_command
