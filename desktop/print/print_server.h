#pragma once

#include <QString>

// The print server (CUPS), asked with a time limit: the toolkit's printer calls wait for a
// server that takes the connection and never answers for minutes.
namespace PrintServer {

// A few seconds: what the print server may take to answer one request.
inline constexpr int kAnswerTimeoutMs = 3000;

enum class Reach {
    Answers,  // it answered a request
    Silent,  // it took the connection and gave no answer in time
    Absent,  // no server to connect to (the toolkit then finds no printer at once)
};

// Asks the print server the clients of this system use for its default printer, and says
// how it fared; *why says what went wrong otherwise.
Reach probe(int timeoutMs, QString* why = nullptr);

}  // namespace PrintServer
