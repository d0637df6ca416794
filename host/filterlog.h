// The filters' log, for the line that tells why a filter stopped a job. A filter writes its log only
// where a logger configuration exists ("loggerconfig.xml" in the all-users folder), which it reads
// once, when its library is loaded.
// - The user's own configuration is used as it is and never changed; the stop line says where it
//   is, or why the filters cannot use it.
// - Without one, the log is turned on for this job only: while the filters are loaded, the
//   all-users folder is a private folder whose configuration sends their errors and warnings to a
//   file of its own, each line marked with the filter's place in the chain. The stop line ends
//   with what the stopping filter wrote there; the folder is removed at the end, and when a signal
//   ends the program.
// - Either way, where the filters would refuse the logger plug-in (checked as they check it), the
//   plug-in gives them no logger that writes (asked as they ask it), or the log cannot be had, the
//   stop line says the log is off and why; and under the user's configuration it sends the user
//   to the log only where the stopping filter's logger wrote to its file during the job, rather
//   than to a log that was never written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/filterloader.h"
#include "host/package/zip/removalonsignal.h"
#include "host/userloggerconfiguration.h"

namespace host {

class FilterLog {
public:
    // `loggerLibrary`: the logger plug-in that a configuration of the job's own names.
    explicit FilterLog(const std::string& loggerLibrary);
    // Removes the job's own folder, its configuration and its log.
    ~FilterLog();
    FilterLog(const FilterLog&) = delete;
    FilterLog& operator=(const FilterLog&) = delete;

    // Before the library of the filter at `index` (0-based, in chain order) is loaded: the
    // configuration it will read. Before any thread of the job runs.
    void BeforeLoading(std::size_t index);
    // Once every filter is loaded: the configuration is gone and the environment is as it was.
    void AfterLoading();

    // What ends the line that names the filter at `index` as the one that stopped the job (or
    // failed): its own reason, or where its log is, or why there is none. Starts with a blank or
    // a colon. With no filter named, why the user's configuration cannot be used (or nothing).
    std::string WhyStopped(std::optional<std::size_t> index, const std::vector<LoadedFilter>& filters) const;
    // The log files that the user's configuration names (for the filters of the project's own and
    // for any other), which the job must write nothing else into: the stop line tells by them
    // whether a filter wrote its log.
    std::vector<std::string> UserLogFiles() const;

private:
    // Makes the job's own folder, or says why the log is off.
    void MakeFolder();
    void RemoveFolder();
    std::string ConfigurationFile() const { return _folder + "/loggerconfig.xml"; }
    std::string LogFile() const;
    // What the filter marked `label` wrote, one message after another ("a; b"); `logged` tells
    // whether the log file was written at all.
    std::string ReasonFrom(const std::string& label, bool& logged) const;
    // Empty when the filter at `index` can load the logger plug-in that the user's configuration
    // names (or the one beside it), and has a logger from it that writes; else why not.
    std::string UserLoggerProblem(std::size_t index, const std::vector<LoadedFilter>& filters) const;
    // What ends the stop line under the user's configuration, once the filter at `index` has a
    // logger: where its log file was written during the job, or that it was not.
    std::string UserLogWritten(std::size_t index, const std::vector<LoadedFilter>& filters) const;

    // What a log file was before the job, to tell whether the job wrote to it.
    struct FileState {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
    };
    static FileState StateOf(const std::string& path);

    UserLoggerConfiguration _user;
    // The log files that the user's configuration names, for the default settings and for each
    // filter of the project's own, as they were before the filters were loaded.
    std::map<std::string, FileState> _userLogsBefore;
    std::string _loggerLibrary;
    std::string _folder;  // empty: no log of the job's own
    std::string _off;     // why there is none, when the user has no configuration
    std::optional<std::string> _savedAllUsers;
    bool _environmentChanged = false;
    package::RemovalOnSignal _removeConfiguration;
    package::RemovalOnSignal _removeLog;
    package::RemovalOnSignal _removeFolder;
};

}  // namespace host
