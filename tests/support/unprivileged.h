#pragma once
// Runs a step with the rights of an ordinary user, so that checks of
// refused access also run as root (as in CI): in a child process that, when
// root, drops to nobody (uid and gid 65534) before the step. The step's
// result comes back as text; a child that cannot drop its rights or dies
// says so instead.
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Who the step runs as: nobody for root, else the user running the test.
inline uid_t unprivileged_uid() { return geteuid() == 0 ? uid_t(65534) : geteuid(); }
inline gid_t unprivileged_gid() { return geteuid() == 0 ? gid_t(65534) : getegid(); }

// prepare, when given, runs in the child first, with the test's rights.
inline QString run_unprivileged(const std::function<QString()>& step,
                                const std::function<bool()>& prepare = {})
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return QStringLiteral("(no pipe)");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return QStringLiteral("(no child process)");
    }
    if (child == 0) {
        ::close(out[0]);
        QString result;
        const uid_t uid = unprivileged_uid();
        const gid_t gid = unprivileged_gid();
        if (prepare && !prepare())
            result = QStringLiteral("(cannot prepare the child)");
        else if (geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0))
            result = QStringLiteral("(cannot drop root rights)");
        else
            result = step();
        const QByteArray bytes = result.toUtf8();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(out[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0 && errno != EINTR)
                break;
            done += n > 0 ? n : 0;
        }
        ::_exit(0); // no destructors or exit handlers of the test in the child
    }
    ::close(out[1]);
    QByteArray got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("(step died: status %1)").arg(status);
    return QString::fromUtf8(got);
}
