#pragma once

class Command;
class QString;

// The device requests that travel over plain HTTP: the JPEG snapshot, the
// values of the description XML and the Lua script upload. Each call blocks
// its thread until the request's HTTP worker has ended, and reports through
// the returned bool and the Command: the device status, the result string and,
// on failure, the ErrorInfo. Holds no state; make one on the stack per call.
class HttpRequestHandler
{
public:
    // Fetches the snapshot into "videofile/<address>.jpeg", switching between
    // HTTP and HTTPS and logging in where the device's platform needs it. An
    // encoder (which may have no camera attached) whose snapshot failed or was
    // cancelled still returns true, with status 2 and no error. A snapshot
    // larger than HttpLimit::SnapshotBytes on either scheme fails with 1005
    // ("too large"), whatever the other scheme answered.
    bool getJPEGFile(Command *command);
    // The result becomes the "|"-joined values of the tags named in the
    // argument string. A description URL other than http or https, and a
    // description the reader refuses, fail with 1004 ("no data received"); one
    // larger than it reads with 1005 ("too large").
    bool getXMLFile(Command *command);
    // Uploads the stored script named by the argument (57) or the script text
    // that the argument carries before its last "|" (37).
    bool applyScript(Command *command);

    // The device status that a failed request's error code stands for.
    static int toDeviceStatus(int errorCode);

private:
    static bool recordFailure(Command *command, int errorCode, int requestId,
                              const QString *scriptName = nullptr);
};
