// ConversionDriver.h - runs one conversion request from the saved options to
// the hand-over to the conversion library (and e-mail).
#ifndef ZVR_CONVERSION_CONVERSIONDRIVER_H
#define ZVR_CONVERSION_CONVERSIONDRIVER_H

struct ConversionRequest;

// 1 once the conversion step was reached, 0 when the run ended before it
// (the caller then deletes the sheet-list file).
int RunConversion(ConversionRequest& request);

// True while RunConversion runs, whoever started it: one conversion at a
// time per process, and the windows a run may show (or a macro's call)
// must not start another.
bool IsDriverRunning();

// Marks the driver as running while it lives (RunConversion holds one).
class CDriverRunning {
public:
    CDriverRunning();
    ~CDriverRunning();
    CDriverRunning(const CDriverRunning&) = delete;
    CDriverRunning& operator=(const CDriverRunning&) = delete;
};

#endif  // ZVR_CONVERSION_CONVERSIONDRIVER_H
