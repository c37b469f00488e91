#pragma once
// A pseudo-terminal for tests of zaliv-cli: its other end given to the program as standard input or
// standard error makes the program see a terminal (questions asked, progress drawn); the test reads
// what was written there.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <QByteArray>
#include <QString>

class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_)) name_ = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Valid() const { return !name_.isEmpty(); }
    // The program's end, "/dev/pts/N".
    const QString& Name() const { return name_; }

    // Reads what the program wrote until text has come or timeoutMs have passed; whether it came.
    bool WaitFor(const QByteArray& text, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!seen.contains(text)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return seen.contains(text);  // the program's end is closed
            seen.append(buffer, qsizetype(n));
        }
        return true;
    }

    QByteArray seen;  // everything read so far

  private:
    int master_ = -1;
    QString name_;
};
