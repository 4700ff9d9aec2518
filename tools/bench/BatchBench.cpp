#include "BatchBench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool RunUntil(const std::function<bool()>& done, int realMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > realMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

const char* BatchFault(int i) {
    switch (i % 16) {
        case 3:
            return "unauthorized";
        case 7:
            return "drop-upload";
        case 11:
            return "stay-old";
        case 14:
            return "silent";
        default:
            return "none";
    }
}
