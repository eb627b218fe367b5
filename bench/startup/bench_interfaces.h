// bench_interfaces.h - what the start-up benchmark and its empty add-in need
// of the host's side: the stand-in host's declarations of the two add-in
// interfaces and of the published object model's identifiers, under the
// names the benchmark uses.
#ifndef ZVR_BENCH_STARTUP_INTERFACES_H
#define ZVR_BENCH_STARTUP_INTERFACES_H

#include "addin_interfaces.h"
#include "excel_ids.h"

using IBenchAddinConnection = IHostAddinConnection;
using IBenchRibbonExtensibility = IHostRibbonExtensibility;

constexpr const IID& kBenchIidConnection = ExcelIds::IID__IDTExtensibility2;
constexpr const IID& kBenchIidRibbon = ExcelIds::IID_IRibbonExtensibility;
constexpr const IID& kBenchIidApplication = ExcelIds::IID__Application;
constexpr const IID& kBenchIidCommandBars = ExcelIds::IID__CommandBars;
constexpr DISPID kBenchDispidVersion = ExcelIds::Dispid::Application_Version;
constexpr DISPID kBenchDispidCommandBars = ExcelIds::Dispid::Application_CommandBars;
constexpr long kBenchConnectStartup = 1;   // ext_cm_Startup

// The empty add-in's class.
const CLSID kBenchClsidEmptyAddin = {0x5E1F0C2A, 0x7B44, 0x4C1D, {0x9A, 0x6E, 0x21, 0x3B, 0x8D, 0x40, 0x77, 0x15}};

#endif  // ZVR_BENCH_STARTUP_INTERFACES_H
