// LegacyToolbar.cpp - the command bar and menu of hosts of major version 11.
// Building them is not written yet; the sinks are never connected, so
// disconnection only resets the cookies.
#include "ZvrExcelAddin.h"

void CZvrExcelAddin::BuildLegacyUi(IDispatch* /*commandBars*/) {}

void CZvrExcelAddin::SaveLegacyUiState() {}

void CZvrExcelAddin::DisconnectLegacySinks() {
    for (DWORD& cookie : m_sinkCookies) cookie = kZvrSinkNotConnected;
}
