// The window with a real network camera whose server dies: once the stream
// has failed, no snapshot is written from its last frame.
#include <sys/stat.h>

#include <QImage>
#include <QTest>
#include <fstream>

#include "GstVideoSource.h"
#include "TestCameraServer.h"
#include "VideoFormFixture.h"

namespace {

// The output file's inode: every write replaces the file with a new one.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

bool WaitFor(const std::function<bool()>& done, int milliseconds = 60000) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (done()) return true;
        QTest::qWait(20);
    }
    return done();
}

class LostCameraWindowTest : public VideoFormTest {};

TEST_F(LostCameraWindowTest, FailedStreamWritesNoSnapshotOfItsLastFrame) {
    QImage door(32, 24, QImage::Format_RGB888);
    door.fill(QColor(10, 200, 90));
    door.save(QString::fromStdString(Folder.Path("door.jpg")));
    TTestCameraServer server("mjpeg", Folder.Path("door.jpg"));
    ASSERT_NE(server.Port(), 0);
    const std::string output = Folder.Path("out.jpg");
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nFile=" << output << "\nInterval=1\n[Fotello]\nCameras=1\n[Sources]\nDoor="
        << server.Uri() << "\n";
    Adjust = [](TFormEnvironment& environment) {
        environment.ListDevices = [](const std::vector<TSourceDefinition>& sources) {
            return ListDevices(sources);
        };
        environment.MakeSource = [](const std::vector<TSourceDefinition>& sources) {
            return std::make_unique<TGstVideoSource>(sources);
        };
    };
    Start();
    Form->show();
    ChooseDevice(0, static_cast<int>(ListDevices({}).size()));
    Form->Panel(0).Snapshot->btnCapture->click();
    // Live: the snapshot is written anew every second.
    ASSERT_TRUE(WaitFor([&] { return InodeOf(output) != 0; }));
    const ino_t first = InodeOf(output);
    ASSERT_TRUE(WaitFor([&] { return InodeOf(output) != first; }));

    server.Stop();
    QLabel* reason = Form->Panel(0).ProblemLabel;
    ASSERT_TRUE(WaitFor([&] { return reason->text().startsWith("Cannot connect to Door"); }))
        << reason->text().toStdString();
    // Several capture ticks, still well inside the silence that makes a
    // quiet stream count as lost.
    const ino_t last = InodeOf(output);
    QTest::qWait(3500);
    EXPECT_EQ(InodeOf(output), last) << "a snapshot was written after the stream failed";
    EXPECT_TRUE(reason->text().startsWith("Cannot connect to Door")) << reason->text().toStdString();
}

}  // namespace
