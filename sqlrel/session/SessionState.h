#ifndef SQLREL_SESSION_SESSIONSTATE_H
#define SQLREL_SESSION_SESSIONSTATE_H

#include <map>
#include <string>
#include <vector>

#include <mysql.h>

// The session state an application set through its own SET statements (session variables,
// user variables, the current role), remembered by value so that a new connection can be
// given the same state before anything else runs on it.
class SessionState {
  public:
    // What a SET statement assigns on the session's connection.
    struct Targets {
        // Names of session system variables (autocommit, time_zone, tx_read_only, ...).
        std::vector<std::string> sessionVariables;
        // Names of user variables, without the @.
        std::vector<std::string> userVariables;
        // The statement sets the current role.
        bool role = false;
        // The statement sets the connection's character set (SET NAMES, character_set_client...).
        bool characterSet = false;

        /// True when the statement sets nothing the session keeps.
        bool Empty() const { return sessionVariables.empty() && userVariables.empty() && !role; }
    };

    /// How a statement ends the open transaction.
    enum class TransactionEnd {
        None,      // it does not end it on purpose (DDL and the like may, as a side effect)
        Commit,    // COMMIT [WORK] [AND [NO] CHAIN] [[NO] RELEASE]
        Rollback,  // ROLLBACK [WORK] ..., but not ROLLBACK TO SAVEPOINT, which keeps it open
    };
    /// What a statement's first words say of it.
    struct Kind {
        TransactionEnd end = TransactionEnd::None;  ///< how it ends the transaction
        bool rollback = false;                      ///< a ROLLBACK of any form, to a savepoint too
        /// a SET (an executable comment read as code), or a prepared or compound statement
        /// (EXECUTE, BEGIN NOT ATOMIC, IF, WHILE...), which may run one
        bool set = false;
    };
    /// What a statement is, read once past blanks and comments.
    static Kind KindOf(const char* statement);

    // The targets of a statement: empty for a statement that is not a SET, for SET GLOBAL,
    // SET STATEMENT ... FOR and a SET TRANSACTION of the next transaction only; the character
    // set alone for a prepared or compound statement (also after SET STATEMENT ... FOR), whose
    // SETs its text does not show in full.
    static Targets TargetsOf(const char* statement);

    /// What Remember found.
    enum class Outcome {
        Remembered,
        ConnectionFailed,     // the values could not be read: the handle's error is set
        CharacterSetChanged,  // the connection no longer talks utf8mb4
    };
    // Reads the current values of the targets on the connection and remembers them.
    Outcome Remember(MYSQL* handle, const Targets& targets);

    // The statements that give a connection every value remembered (none when nothing is).
    std::vector<std::string> RestoreStatements() const;

  private:
    // Remembered assignments by target ("@@name", "@name", "ROLE"), each a SET item.
    std::map<std::string, std::string> assignments_;
    std::string role_;
};

#endif
