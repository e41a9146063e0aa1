#include "veltor_native/runtime/blocking_pool.h"

#include <utility>

#include "lumera/panic.h"

namespace veltor_native::runtime {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads), keep_alive_(keep_alive) {
  LUMERA_CHECK(max_threads >= 1, "a blocking pool needs at least one thread");
}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::post(std::function<void()> job) {
  std::unique_lock lock(mu_);
  if (stopping_) return;
  join_retired(lock);
  queue_.push_back(std::move(job));
  // Every idle thread takes one queued job; start a thread for a job none will take.
  if (queue_.size() <= idle_) {
    wake_.notify_one();
  } else if (threads_.size() < max_threads_) {
    std::thread thread([this] { run_thread(); });
    const std::thread::id id = thread.get_id();
    threads_.emplace(id, std::move(thread));
  }
}

void BlockingPool::run_thread() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // its captures go before the lock is taken again
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, keep_alive_, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woken) break;
  }
  // Idle for the keep-alive: end, leaving the thread object to be joined by the next post.
  auto self = threads_.find(std::this_thread::get_id());
  retired_.push_back(std::move(self->second));
  threads_.erase(self);
}

void BlockingPool::join_retired(std::unique_lock<std::mutex>& lock) {
  if (retired_.empty()) return;
  std::vector<std::thread> retired = std::move(retired_);
  retired_.clear();
  lock.unlock();
  for (std::thread& t : retired) t.join();
  lock.lock();
}

void BlockingPool::shutdown() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  wake_.notify_all();
  std::vector<std::thread> threads = std::move(retired_);
  retired_.clear();
  for (auto& [id, thread] : threads_) threads.push_back(std::move(thread));
  threads_.clear();
  lock.unlock();
  for (std::thread& t : threads) t.join();
}

std::size_t BlockingPool::thread_count() {
  std::lock_guard lock(mu_);
  return threads_.size();
}

}  // namespace veltor_native::runtime
