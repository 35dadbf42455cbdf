// The threads of a streamed command: stages that hand pieces on in order
// through small bounded channels, so that reading, the operation, encoding
// and writing overlap and the run takes about as long as its slowest stage.
// A stage whose work on each piece stands alone (decoding, encoding) runs on
// several threads at once and hands its results on in their order. The
// first failure of any stage stops them all; it is rethrown on the calling
// thread once every thread is joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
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
    virtual void Wake() noexcept = 0;

   protected:
    ~Waker() = default;
  };

  void Add(Waker& waker) {
    const std::lock_guard lock(mutex_);
    wakers_.push_back(&waker);
  }
  // Keeps `error` unless an earlier one is kept, and stops the run.
  void Fail(std::exception_ptr error) noexcept {
    {
      const std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
    }
    Stop();
  }
  // Allocates nothing: it runs where a failure, out of memory among them,
  // is being handled, and on the way out of a run. The wakers are woken
  // under the lock (a waker never takes it: lock order Halt, then channel).
  void Stop() noexcept {
    stopped_.store(true, std::memory_order_release);
    const std::lock_guard lock(mutex_);
    for (Waker* w : wakers_) w->Wake();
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
    notEmpty_.notify_all();  // every consumer ends
  }
  // The next piece into `piece` (whose old one goes back), and into `number`
  // how many came before it; false at the end.
  bool Take(Piece& piece, std::size_t* number = nullptr) {
    std::unique_lock lock(mutex_);
    if (spares_.size() <= capacity_) spares_.push_back(std::move(piece));
    notEmpty_.wait(lock, [&] { return halt_.Stopped() || !waiting_.empty() || closed_; });
    if (halt_.Stopped()) throw Stopped{};
    if (waiting_.empty()) return false;
    piece = std::move(waiting_.front());
    waiting_.pop_front();
    if (number != nullptr) *number = taken_;
    ++taken_;
    notFull_.notify_one();
    return true;
  }

 private:
  void Wake() noexcept override {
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
  std::size_t taken_ = 0;
  bool closed_ = false;
};

// Where a stage hands its pieces: the next stage's Link or MapStage.
template <typename Piece>
class Sink {
 public:
  // Hands `piece` on; what is left in it is the producer's to fill again.
  virtual void Put(Piece& piece) = 0;
  // The producer has no more pieces.
  virtual void Close() = 0;

 protected:
  ~Sink() = default;
};

// The way into a stage: `work` on each piece that comes, `end` after the
// last. A run on one thread (a small input) has its producer call them
// itself; else they run on a thread of their own (Serve), with a channel
// in between.
template <typename Piece>
class Link final : public Sink<Piece> {
 public:
  Link(Halt& halt, bool threaded, std::function<void(Piece&)> work, std::function<void()> end)
      : work_(std::move(work)), end_(std::move(end)) {
    if (threaded) channel_.emplace(halt, kWaiting);
  }
  bool Threaded() const { return channel_.has_value(); }
  void Put(Piece& piece) override {
    if (channel_) return channel_->Put(piece);
    work_(piece);
  }
  void Close() override {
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

// Results of pieces in the order of the pieces, whichever thread makes which
// first: each comes with its number and waits in its slot for its turn. A
// result is at most `capacity` pieces ahead of the next one taken. A piece
// that failed takes its turn too: its failure is rethrown to the taker
// then, so that the first failure in the input's order is the one reported.
template <typename Piece>
class OrderedChannel final : Halt::Waker {
 public:
  OrderedChannel(Halt& halt, std::size_t capacity, std::size_t producers)
      : halt_(halt), slots_(capacity), producers_(producers) {
    halt.Add(*this);
  }
  OrderedChannel(const OrderedChannel&) = delete;
  OrderedChannel& operator=(const OrderedChannel&) = delete;

  // The result of piece `number` (or its failure), waiting until it is
  // among the next `capacity`; `piece` gets a spare to fill next.
  void Put(std::size_t number, Piece& piece, std::exception_ptr failure) {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return halt_.Stopped() || number < next_ + slots_.size(); });
    if (halt_.Stopped()) throw Stopped{};
    Slot& slot = slots_[number % slots_.size()];
    std::swap(slot.piece, piece);
    slot.failure = std::move(failure);
    slot.filled = true;
    turn_.notify_all();
  }
  // A producer has no more results.
  void Done() {
    const std::lock_guard lock(mutex_);
    ++done_;
    turn_.notify_all();
  }
  // The next result in order into `piece` (whose old one goes back as a
  // spare); false once every producer is done and no result is left.
  bool Take(Piece& piece) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[next_ % slots_.size()];
    turn_.wait(lock, [&] { return halt_.Stopped() || slot.filled || done_ == producers_; });
    if (halt_.Stopped()) throw Stopped{};
    if (!slot.filled) return false;
    std::swap(slot.piece, piece);
    slot.filled = false;
    ++next_;
    turn_.notify_all();
    if (slot.failure) std::rethrow_exception(std::exchange(slot.failure, nullptr));
    return true;
  }

 private:
  struct Slot {
    Piece piece;
    std::exception_ptr failure;
    bool filled = false;
  };
  void Wake() noexcept override {
    const std::lock_guard lock(mutex_);
    turn_.notify_all();
  }
  Halt& halt_;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::vector<Slot> slots_;
  const std::size_t producers_;
  std::size_t next_ = 0, done_ = 0;
};

// A stage that makes each piece's result from that piece alone (`map`):
// `threads` threads map pieces side by side, and one more hands the
// results on to `next` in their order (so `next` needs no thread of its
// own). With no threads the producer maps each piece itself.
template <typename In, typename Out>
class MapStage final : public Sink<In> {
 public:
  MapStage(Halt& halt, std::size_t threads, std::function<void(In&, Out&)> map, Sink<Out>& next)
      : map_(std::move(map)), next_(next), threads_(threads) {
    if (threads > 0) {
      in_.emplace(halt, kWaiting);
      out_.emplace(halt, threads + kWaiting, threads);
    }
  }
  std::size_t Threads() const { return threads_; }
  void Put(In& piece) override {
    if (in_) return in_->Put(piece);
    map_(piece, result_);
    next_.Put(result_);
  }
  void Close() override {
    if (in_) return in_->Close();
    next_.Close();
  }
  // One of the threads that map.
  void Map() {
    In piece;
    Out result;
    for (std::size_t number; in_->Take(piece, &number);) {
      std::exception_ptr failure;
      try {
        map_(piece, result);
      } catch (const Stopped&) {
        throw;
      } catch (...) {
        failure = std::current_exception();
      }
      out_->Put(number, result, std::move(failure));
    }
    out_->Done();
  }
  // The thread that hands the results on.
  void HandOn() {
    for (Out result; out_->Take(result);) next_.Put(result);
    next_.Close();
  }

 private:
  static constexpr std::size_t kWaiting = 4;  // pieces waiting to be mapped, and results ahead of their turn
  std::function<void(In&, Out&)> map_;
  Sink<Out>& next_;
  const std::size_t threads_;
  std::optional<Channel<In>> in_;
  std::optional<OrderedChannel<Out>> out_;
  Out result_;  // with no threads: the producer's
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
  template <typename In, typename Out>
  void Serve(MapStage<In, Out>& stage) {
    if (stage.Threads() == 0) return;
    for (std::size_t k = 0; k < stage.Threads(); ++k) Start([&stage] { stage.Map(); });
    Start([&stage] { stage.HandOn(); });
  }
  // `body` on a thread of its own. A thread that cannot start for want of
  // resources (its stack is memory) fails the run as no memory would.
  template <typename Body>
  void Start(Body body) {
    try {
      threads_.emplace_back([this, body = std::move(body)]() mutable { Guarded(body); });
    } catch (const std::system_error& e) {
      if (e.code() == std::errc::resource_unavailable_try_again) throw std::bad_alloc();
      throw;
    }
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
