/*
 * Helpers shared by the batch benchmarks: RunUntil turns the Qt event loop in short slices,
 * BatchFault spreads faults over a batch by index, and ListSimulatedCamera appends one
 * credentialed row.
 */
#include "BatchBench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "lists/DetectedCameraList.h"

bool RunUntil(const std::function<bool()>& done, int realMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > realMs) return false;
        QEventLoop loop;
        // Each slice ends after about 5 ms, so `done` and the limit are checked again roughly that
        // often.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

const char* BatchFault(int i) {
    // Cycles every 16 cameras with four faulty: camera 19 gives 19 % 16 = 3, "unauthorized".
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

void ListSimulatedCamera(quor::DetectedCameraList& list, const quor::Ipv4Octets& address,
                         const std::u16string& macTail, const std::u16string& serial) {
    quor::CameraEntry camera;
    camera.mac = u"08-00-46-00-" + macTail;
    camera.address = address;
    camera.model = u"ZEB-QK420";
    camera.serial = serial;
    camera.version = u"1.10";
    list.AddRow(list.RowCount(), std::move(camera));
    // RowCount() - 1 is the row just appended.
    list.SetCredentials(list.RowCount() - 1, u"admin", u"quor");
}
