// A stand-in for the copy-progress screen, without windows, for the tests and the benchmark of the
// copy thread: it answers each request of the copy thread at once from a thread of its own, as the
// GUI thread would (the copy thread holds the hand-off's lock while it posts), yes to every
// overwrite question, and keeps how the run ended.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "copyhandoff.h"

class AnsweringScreen : public wxEvtHandler {
 public:
  AnsweringScreen() = default;
  AnsweringScreen(const AnsweringScreen&) = delete;
  AnsweringScreen& operator=(const AnsweringScreen&) = delete;
  ~AnsweringScreen() override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_arrived.notify_all();
    m_answerer.join();
    m_handOff->Detach();
  }

  const std::shared_ptr<CopyHandOff>& HandOff() const { return m_handOff; }

  void QueueEvent(wxEvent* event) override {
    std::unique_ptr<wxEvent> owned(event);
    std::lock_guard<std::mutex> hold(m_lock);
    if (event->GetEventType() == CopyDoneEventType) {
      const auto& done = static_cast<const wxThreadEvent&>(*event);
      m_end = static_cast<CopyRunEnd>(done.GetExtraLong());
      m_failed = done.GetInt();
    } else {
      if (event->GetEventType() == FileExistEventType) ++m_questions;
      m_requests.push_back(event->GetEventType());
    }
    m_arrived.notify_all();
  }

  // How the run ended and how many files it reported as failed, once the copy thread has ended.
  CopyRunEnd End() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_end;
  }
  int Failed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failed;
  }
  // How many overwrite questions the run asked.
  int Questions() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_questions;
  }

 private:
  void AnswerRequests() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_arrived.wait(hold, [this] { return m_stop || !m_requests.empty(); });
      if (m_requests.empty()) return;
      const wxEventType request = m_requests.front();
      m_requests.pop_front();
      hold.unlock();
      if (request == FileExistEventType) {
        m_handOff->Answer(true);
      } else {
        m_handOff->ProgressShown();
      }
      hold.lock();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::deque<wxEventType> m_requests;
  bool m_stop = false;
  CopyRunEnd m_end = kRunCancelled;
  int m_failed = -1;
  int m_questions = 0;
  std::shared_ptr<CopyHandOff> m_handOff = std::make_shared<CopyHandOff>(this);
  std::thread m_answerer{[this] { AnswerRequests(); }};
};
