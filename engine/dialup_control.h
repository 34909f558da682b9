#pragma once
// The dial-up routines that the notifications, the tray menu and the console's commands call between
// ticks: time-restriction look-up, dial-on-demand requests, hang-up, manual control, publishing the
// state to client programs, and the ETRN request. The tick itself (the 5-second step and the dial
// reasons) is built on top of these.
#include <cstdint>

#include "common/datetime.h"
#include "engine/server_settings.h"

namespace engine {

// The matrix cell of the time's weekday and half hour; non-zero allows.
bool IsTimeAllowed(const TimeMatrix& matrix, common::TDateTime time);

void RequestDialOnDemand();
void HangUpDialUp();
void UpdateClientsMMF();

void ManualDialConnect(int seconds);
void ManualDialDisconnect(bool stayManual);
void ManualDialOn();
void ManualDialOff();
bool StartAutomaticDial();
// The console's and the tray's "connect" command.
void ConnectDialUp();

// Posts a log line through the message queue (so it appears after the current handler).
void PostDialLine(const char* text);

// Adopts an established connection of the dial-up entry; true when the line is up.
bool DetectDialUpConnection();
// At start and after the dial-up settings changed.
void InitDialUp();
// Starts a queue run and decides whether waiting mail wants a connection.
void ProcessQueues();

// ETRN: 0 sent, -1 no domain, -2 no server, else the library's error.
int RequestRemoteMail();

}  // namespace engine
