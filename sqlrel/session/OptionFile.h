#ifndef SQLREL_SESSION_OPTIONFILE_H
#define SQLREL_SESSION_OPTIONFILE_H

#include <map>
#include <string>
#include <vector>

// The option files of the MySQL client programs: "[group]" lines, then "key", "key = value"
// (quotes around the value dropped) or "key=value" lines; "#" and ";" start comments, as does a
// "#" after a value outside quotes; "!include file" and "!includedir folder" (its *.cnf files,
// by name) read another file in place. Keys are read with "_" as "-"; "loose-" is dropped,
// "skip-x" and "disable-x" read as "x=0", "enable-x" as "x=1".
class OptionFile {
  public:
    // The keys of the given groups, in the order the lines come (a later line wins). file: that
    // file alone, which must be readable; empty: the client library's default files
    // (/etc/my.cnf, /etc/mysql/my.cnf, $MYSQL_HOME/my.cnf, ~/.my.cnf), each when it exists. A
    // key without a value reads as the empty text. Throws AException when the given file, an
    // included one or a default file that is there cannot be read (a folder, no permission),
    // when an !includedir names what is not a folder, and when a file holds a NUL byte (not a
    // text file): reading nothing from it would drop its settings without a word.
    static std::map<std::string, std::string> Read(const std::string& file,
                                                   const std::vector<std::string>& groups);

    // The keys of the given groups in a file's text, as Read gives them (an include is read
    // from its path; a NUL byte throws AException): the reading on its own, for tests and
    // fuzzing.
    static std::map<std::string, std::string> ReadText(const std::string& text,
                                                       const std::vector<std::string>& groups);

    // A flag's value: true for "", "1", "on", "true", "yes"; false for "0", "off", "false",
    // "no" (any letter case). Throws AException naming the key for any other text.
    static bool Flag(const std::string& key, const std::string& value);

    // The default files of the client library, in the order it reads them.
    static std::vector<std::string> DefaultFiles();
};

#endif
