#pragma once
// A fresh folder for one test, made the working folder while the test runs and
// removed afterwards.

#include <initializer_list>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Writes a file below the folder (program path, '\' allowed).
    void Write(const std::string& name, const std::string& contents) const;
    std::string Read(const std::string& name) const;
    // A data folder here that links to every entry of the data folder
    // `from` but those named in `own`, which the test writes itself.
    void LinkDataExcept(const std::string& from, std::initializer_list<const char*> own) const;

private:
    std::string path_;
    std::string previous_;
};
