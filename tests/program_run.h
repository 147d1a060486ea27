#pragma once
// Runs a program to its end (for tests that drive our tools or outside ones):
// its exit code (-1 when it crashed or did not end in time) and what it
// printed on its standard output and its standard error.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace veltrix::testing {

struct ProgramResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                                const QProcessEnvironment& environment, int timeoutMs = 60000) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

}  // namespace veltrix::testing
