/*
 * Makes recordings by running a speech program on a text file and storing the sound it writes in
 * two WAV forms. MakeRecording chains the two halves: SpeakText works in a temporary directory and
 * leaves the sound in memory, then WriteRecordingForms converts it and writes the final files.
 * SpeechProgramFound is a separate check that neither half calls. Failures come back as false with
 * a message in `error`.
 */
#include "tools/veltrix-build/recordings.h"
#include "storage/data_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

// POSIX leaves this declaration to the program. It is passed on below so that the child inherits
// the environment unchanged.
extern char** environ;

namespace veltrix::build {
namespace {


// A private directory for one run of the speech program, removed with it.
class TempDir {
 public:
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer. An empty TMPDIR
  // counts as unset. On failure the path stays empty, which callers must check before using it.
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrix-speech-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) m_path = buf.data();
  }
  ~TempDir() {
    if (m_path.empty()) return;
    std::error_code ec;
    // The error_code form keeps the destructor from throwing on a file system error; a directory
    // that cannot be removed is left behind.
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs `argv` and waits for it; its output goes to /dev/null. Returns true on a
// zero exit, else false with `error` set.
bool Run(const std::vector<std::string>& args, std::string& error) {
  // The pointers borrow from the strings in `args`, which must stay unchanged until the spawn call
  // returns. The list must end in a null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The result is itself the error number; errno is not the place to look, hence strerror(rc).
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (rc == ENOENT) {
      error = args[0] + " was not found; install it (Debian package espeak-ng) to make recordings";
    } else {
      error = "cannot start " + args[0] + ": " + std::strerror(rc);
    }
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait, so EINTR tries again; giving up there would leave the child
  // running and unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "lost track of " + args[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  // A child ended by a signal has no exit code, so WIFEXITED is tested first. The message shows
  // the raw wait status, not the exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = args[0] + " failed (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool SpeechProgramFound(const std::string& program) {
  namespace fs = std::filesystem;
  // The regular file test is needed because directories commonly carry the execute bit too.
  const auto executable = [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.empty()) return false;
  // A name with a slash is used as a path and $PATH is not searched, the same rule posix_spawnp
  // follows.
  if (program.find('/') != std::string::npos) return executable(program);
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  // Takes one entry per pass: "/a::/b" gives "/a", the empty entry and "/b". The last entry has no
  // colon after it, which ends the search.
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty entry is the current directory, as for the shell.
    if (executable(fs::path(dir.empty() ? "." : std::string(dir)) / program)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool SpeakText(std::string_view text, const SpeechOptions& options, media::WavSound& sound,
               std::string& error) {
  // Declared first so that every return below removes the directory. The WAV file must therefore
  // be read into `sound` before this function ends.
  TempDir dir;
  if (dir.path().empty()) {
    error = "cannot create a temporary directory for the speech program";
    return false;
  }
  const std::string textPath = dir.path() + "/text.txt";
  const std::string wavPath = dir.path() + "/speech.wav";
  {
    std::ofstream out(textPath, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test brings out errors from the final flush, and the file is complete
    // before the program opens it.
    out.close();
    if (!out) {
      error = "cannot write " + textPath;
      return false;
    }
  }
  const std::vector<std::string> args = {
      options.program, "-v", options.voice, "-s", std::to_string(options.wordsPerMinute), "-w",
      wavPath,         "-f", textPath};
  if (!Run(args, error)) return false;
  // A zero exit is not enough: the sound must also read back as a WAV file.
  const storage::Status status = media::ReadWavFile(wavPath, sound);
  if (!status.ok()) {
    error = options.program + " wrote no playable sound: " + status.message();
    return false;
  }
  return true;
}

bool WriteRecordingForms(const media::WavSound& sound, const std::string& basePath,
                         std::string& error) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(basePath).parent_path();
  // A bare file name has no parent, and there is then nothing to create. A directory that already
  // exists is not an error.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) {
    error = "cannot create " + parent.string() + ": " + ec.message();
    return false;
  }
  // Both forms are converted from the original sound, not one from the other. If the second write
  // fails, the first file stays.
  for (const auto& [extension, bits] : {std::pair{".16", 16}, std::pair{".wav", 8}}) {
    const std::string path = basePath + extension;
    if (!media::WriteWavFile(path, media::ConvertWav(sound, media::kRecordingRate,
                                                     static_cast<std::uint16_t>(bits)))
             .ok()) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

bool MakeRecording(std::string_view text, const std::string& basePath, const SpeechOptions& options,
                   std::string& error) {
  media::WavSound sound;
  // The && means nothing is written under `basePath` when speaking fails.
  return SpeakText(text, options, sound, error) && WriteRecordingForms(sound, basePath, error);
}

// The name layout is left to storage::files, so it is not repeated here.
std::string EntryRecordingBase(int document, int entry) {
  return storage::files::EntryRecordingBase(document, entry);
}

std::string KeySoundBase(int number) {
  return storage::files::KeySoundBase(number);
}

}  // namespace veltrix::build
