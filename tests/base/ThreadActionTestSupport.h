// Actions, data and callbacks that record what happens to them, for the
// thread action and thread pool tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/Platform.h"
#include "base/Semaphore.h"
#include "base/ThreadAction.h"

namespace qeltest {

inline uint64_t me() { return QELbase::platform::currentThreadId(); }

// Counts its destructions.
class CountedData final : public ThreadPoolInterface::Data {
 public:
  explicit CountedData(std::atomic<int32_t>& deleted) : m_deleted(deleted) {}
  ~CountedData() override { ++m_deleted; }

 private:
  std::atomic<int32_t>& m_deleted;
};

struct Delivery {
  uint32_t code;
  uint64_t thread;
  ThreadPoolInterface::Data* data;
};

// A thread action whose work and main-thread handler are given as functions.
// Its destructor ends the action first, as every derived action must.
class ProbeAction : public ThreadAction {
 public:
  using Work = std::function<int32_t(ProbeAction&)>;
  using OnMain = std::function<int32_t(ProbeAction&, uint32_t code)>;

  explicit ProbeAction(Work work = {}, OnMain onMain = {})
      : m_work(std::move(work)), m_onMain(std::move(onMain)) {}
  ~ProbeAction() override { endAction(); }

  using ThreadAction::isCancelRequested;
  using ThreadAction::monitor;

  // For a work: waits on condition 1 until a cancel asks it to end.
  void waitForCancel() {
    while (!isCancelRequested()) monitor().wait(1);
  }

  int32_t handleMain(uint32_t code, Data* data) override {
    {
      std::lock_guard lock(m_mutex);
      m_delivered.push_back({code, me(), data});
    }
    // A copy: the handler may delete the action, and its handler with it.
    const OnMain onMain = m_onMain;
    return onMain ? onMain(*this, code) : 0;
  }

  std::vector<Delivery> delivered() {
    std::lock_guard lock(m_mutex);
    return m_delivered;
  }

  std::atomic<int32_t> runs{0};
  std::atomic<uint64_t> ranOn{0};

 protected:
  int32_t work() override {
    ranOn = me();
    ++runs;
    return m_work ? m_work(*this) : 0;
  }

 private:
  Work m_work;
  OnMain m_onMain;
  std::mutex m_mutex;
  std::vector<Delivery> m_delivered;
};

}  // namespace qeltest
