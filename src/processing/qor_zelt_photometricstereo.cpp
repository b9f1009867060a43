// The fusion object's life, its tools and its parameters: construction with the processor tool,
// the tool switch that setParam asks for, the copy of the application's record in and out, and
// the re-send of the record that every geometry change ends with.
#include "processing/qor_zelt_photometricstereo.h"

#include <cstring>

#include "base/qor_zelt_log.h"
#include "interface/qor_zelt_computer_info.h"

namespace {

// The graphics cards the computer information reports (the name is not needed here).
std::int32_t graphicsCardCount() noexcept {
    char name[kComputerInfoTextBytes] = {};
    return get_gpu_info(name);
}

// A flag byte of the application's record: any non-zero byte counts as set (a C caller may
// store any byte in a bool, which C++ must not read as one).
bool flagAt(const QorZELT_PMSFusionParam& record, std::size_t offset) {
    unsigned char byte = 0;
    std::memcpy(&byte, reinterpret_cast<const unsigned char*>(&record) + offset, 1);
    return byte != 0;
}

}  // namespace

qor_zelt_photometricstereo::qor_zelt_photometricstereo()
    : gpuPresent(graphicsCardCount() > 0) {
    createTool_CPU();
}

qor_zelt_photometricstereo::~qor_zelt_photometricstereo() {
    destroyTool_CPU();
    destroyTool_CUDA();
}

void qor_zelt_photometricstereo::createTool_CPU() {
    std::lock_guard lock(mutex);
    if (cpuToolCreated) return;
    CreateTopoLuxUnCalibrationToolPtr_CPU(&cpuTool);
    SetTopoLuxUnCalibrationToolParam_CPU(cpuTool, param);
    InitialTopoLuxUnCalibrationToolImage_CPU(cpuTool);
    cpuToolCreated = true;
}

void qor_zelt_photometricstereo::createTool_CUDA() {
    std::lock_guard lock(mutex);
    if (cudaToolCreated) return;
    CreateTopoLuxUnCalibrationToolPtr_CUDA(&cudaTool);
    SetTopoLuxUnCalibrationToolParam_CUDA(cudaTool, param);
    InitialTopoLuxUnCalibrationToolImage_CUDA(cudaTool);
    cudaToolCreated = true;
}

void qor_zelt_photometricstereo::destroyTool_CPU() {
    std::lock_guard lock(mutex);
    if (!cpuToolCreated) return;
    ReleaseTopoLuxUnCalibrationToolImage_CPU(cpuTool);
    DestroyTopoLuxUnCalibrationToolPtr_CPU(cpuTool);
    cpuTool = nullptr;
    cpuToolCreated = false;
}

void qor_zelt_photometricstereo::destroyTool_CUDA() {
    std::lock_guard lock(mutex);
    if (!cudaToolCreated) return;
    ReleaseTopoLuxUnCalibrationToolImage_CUDA(cudaTool);
    DestroyTopoLuxUnCalibrationToolPtr_CUDA(cudaTool);
    cudaTool = nullptr;
    cudaToolCreated = false;
}

int qor_zelt_photometricstereo::setParam(const QorZELT_PMSFusionParam& record) {
    // From the record copy to the flag: another setParam in between could otherwise find the
    // flag not yet changed and create the other tool beside this one.
    std::lock_guard switching(switchMutex);
    bool activeGpu = false;
    {
        std::lock_guard lock(mutex);
        // The eighth integer of the API record is the fourth option of the tool's; the eighth
        // pair is split around the run options.
        param.options[0] = record.ToolInt1;
        param.options[1] = record.ToolInt2;
        param.options[2] = record.ToolInt3;
        param.options[3] = record.ToolInt8;
        param.options[4] = record.ToolInt4;
        param.options[5] = record.ToolInt5;
        param.options[6] = record.ToolInt6;
        param.options[7] = record.ToolInt7;
        param.doubleParam = record.ToolReal;
        param.intParams[0] = record.ToolInt9;
        param.intParams[1] = record.ToolInt10;
        param.intParams[2] = record.ToolInt11;
        param.pairs[0] = {record.PairReal1, record.PairInt1};
        param.pairs[1] = {record.PairReal2, record.PairInt2};
        param.pairs[2] = {record.PairReal3, record.PairInt3};
        param.pairs[3] = {record.PairReal4, record.PairInt4};
        param.pairs[4] = {record.PairReal5, record.PairInt5};
        param.pairs[5] = {record.PairReal6, record.PairInt6};
        param.pairs[6] = {record.PairReal7, record.PairInt7};
        param.pairs[7] = {record.PairReal8, record.PairInt8};
        runCali = flagAt(record, offsetof(QorZELT_PMSFusionParam, CalibratedRun));
        runPartRows = flagAt(record, offsetof(QorZELT_PMSFusionParam, PartRows));
        partRowsArg = record.PartRowsCount;
        runPartCols = flagAt(record, offsetof(QorZELT_PMSFusionParam, PartCols));
        partColsArg = record.PartColsCount;
        activeGpu = useGpu;
    }
    const bool wantGpu = flagAt(record, offsetof(QorZELT_PMSFusionParam, UseGpu));
    if (wantGpu == activeGpu) return 1;
    if (wantGpu && !gpuPresent) {
        QOR_OP_ERROR("No GPU detected");
        return 0;
    }
    // Each create and destroy takes the mutex itself; at most one tool exists at a time.
    if (wantGpu) {
        destroyTool_CPU();
        createTool_CUDA();
    } else {
        destroyTool_CUDA();
        createTool_CPU();
    }
    std::lock_guard lock(mutex);
    useGpu = cudaToolCreated;
    return 1;
}

void qor_zelt_photometricstereo::getParam(QorZELT_PMSFusionParam& record) {
    std::lock_guard lock(mutex);
    record.ToolInt1 = param.options[0];
    record.ToolInt2 = param.options[1];
    record.ToolInt3 = param.options[2];
    record.ToolInt8 = param.options[3];
    record.ToolInt4 = param.options[4];
    record.ToolInt5 = param.options[5];
    record.ToolInt6 = param.options[6];
    record.ToolInt7 = param.options[7];
    record.ToolReal = param.doubleParam;
    record.ToolInt9 = param.intParams[0];
    record.ToolInt10 = param.intParams[1];
    record.ToolInt11 = param.intParams[2];
    record.PairReal1 = param.pairs[0].real;
    record.PairInt1 = param.pairs[0].integer;
    record.PairReal2 = param.pairs[1].real;
    record.PairInt2 = param.pairs[1].integer;
    record.PairReal3 = param.pairs[2].real;
    record.PairInt3 = param.pairs[2].integer;
    record.PairReal4 = param.pairs[3].real;
    record.PairInt4 = param.pairs[3].integer;
    record.PairReal5 = param.pairs[4].real;
    record.PairInt5 = param.pairs[4].integer;
    record.PairReal6 = param.pairs[5].real;
    record.PairInt6 = param.pairs[5].integer;
    record.PairReal7 = param.pairs[6].real;
    record.PairInt7 = param.pairs[6].integer;
    record.PairReal8 = param.pairs[7].real;
    record.PairInt8 = param.pairs[7].integer;
    record.CalibratedRun = runCali;
    record.PartRows = runPartRows;
    record.PartRowsCount = partRowsArg;
    record.PartCols = runPartCols;
    record.PartColsCount = partColsArg;
    record.UseGpu = useGpu;
}

int qor_zelt_photometricstereo::updateParam() {
    std::lock_guard lock(mutex);
    if (!useGpu && cpuToolCreated) {
        SetTopoLuxUnCalibrationToolParam_CPU(cpuTool, param);
        ReleaseTopoLuxUnCalibrationToolImage_CPU(cpuTool);
        InitialTopoLuxUnCalibrationToolImage_CPU(cpuTool);
    } else if (useGpu && cudaToolCreated) {
        SetTopoLuxUnCalibrationToolParam_CUDA(cudaTool, param);
        InitialTopoLuxUnCalibrationToolImage_CUDA(cudaTool);
    }
    return 1;
}
