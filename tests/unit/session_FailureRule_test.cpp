// The session's failure rule, case by case, without a server.

#include <gtest/gtest.h>

#include "sqlrel/session/ErrorMap.h"
#include "sqlrel/session/FailureRule.h"

namespace {

using ErrorMap::ErrorKind;
using FailureRule::Action;
using FailureRule::Decision;
using FailureRule::Failure;
using FailureRule::Origin;

struct Case {
    const char* name;
    Failure failure;
    Decision expected;
};

Failure failure(ErrorKind kind, Origin origin = Origin::Application) {
    Failure f;
    f.kind = kind;
    f.origin = origin;
    return f;
}

Failure with(Failure f, bool Failure::*flag, bool value) {
    f.*flag = value;
    return f;
}

const Case kCases[] = {
    {"refused by a foreign key", failure(ErrorKind::RowReferenced), {Action::Throw, 100}},
    {"refused otherwise", failure(ErrorKind::Other), {Action::Throw, 102}},
    {"out of sync is the caller's fault, no reconnection", failure(ErrorKind::OutOfSync), {Action::Throw, 102}},
    {"interrupted (KILL QUERY) keeps the connection", failure(ErrorKind::Interrupted), {Action::Throw, 102}},
    {"a deadlock keeps the connection", with(failure(ErrorKind::TransactionRolledBack), &Failure::inTransaction, true),
     {Action::Throw, 102}},
    {"interrupted inside a transaction keeps it",
     with(failure(ErrorKind::Interrupted), &Failure::inTransaction, true), {Action::Throw, 102}},
    {"reply lost: the statement may have run", failure(ErrorKind::ConnectionLost), {Action::ReconnectAndThrow, 102}},
    {"no error number counts as lost", failure(ErrorKind::None), {Action::ReconnectAndThrow, 102}},
    {"dead before sending: sent on the new connection",
     with(failure(ErrorKind::ConnectionLost), &Failure::deadBeforeSending, true), {Action::ReconnectAndRetry, 0}},
    {"a node that cannot serve did not run it", failure(ErrorKind::NodeUnavailable), {Action::ReconnectAndRetry, 0}},
    {"a library read is sent again", failure(ErrorKind::ConnectionLost, Origin::LibraryRead),
     {Action::ReconnectAndRetry, 0}},
    {"once per call", with(failure(ErrorKind::ConnectionLost, Origin::LibraryRead), &Failure::reconnected, true),
     {Action::ReconnectAndThrow, 102}},
    {"dead before sending, already reconnected",
     with(with(failure(ErrorKind::ConnectionLost), &Failure::deadBeforeSending, true), &Failure::reconnected, true),
     {Action::ReconnectAndThrow, 102}},
    {"lost inside a transaction", with(failure(ErrorKind::ConnectionLost), &Failure::inTransaction, true),
     {Action::ReconnectAndThrow, 102}},
    {"a library read inside a transaction",
     with(failure(ErrorKind::ConnectionLost, Origin::LibraryRead), &Failure::inTransaction, true),
     {Action::ReconnectAndThrow, 102}},
    {"dead before sending inside a transaction",
     with(with(failure(ErrorKind::ConnectionLost), &Failure::deadBeforeSending, true), &Failure::inTransaction, true),
     {Action::ReconnectAndThrow, 102}},
    {"commit whose reply was lost", with(failure(ErrorKind::ConnectionLost, Origin::Commit), &Failure::inTransaction, true),
     {Action::ReconnectAndThrow, 102}},
    {"reconnection forbidden", with(failure(ErrorKind::ConnectionLost), &Failure::reconnectAllowed, false),
     {Action::Throw, 103}},
    {"exit on fatal comes first",
     with(with(failure(ErrorKind::ConnectionLost), &Failure::reconnectAllowed, false), &Failure::exitOnFatal, true),
     {Action::Exit, 0}},
    {"exit on fatal does not apply to a refused statement", with(failure(ErrorKind::Other), &Failure::exitOnFatal, true),
     {Action::Throw, 102}},
    {"rollback whose connection is lost", with(failure(ErrorKind::ConnectionLost, Origin::Rollback), &Failure::inTransaction, true),
     {Action::ReconnectAndSucceed, 0}},
    {"rollback refused", failure(ErrorKind::Other, Origin::Rollback), {Action::Succeed, 0}},
    {"rollback stopped by KILL QUERY: the transaction may be open still", failure(ErrorKind::Interrupted, Origin::Rollback),
     {Action::Throw, 102}},
    {"rollback lost, reconnection forbidden",
     with(failure(ErrorKind::ConnectionLost, Origin::Rollback), &Failure::reconnectAllowed, false), {Action::Throw, 103}},
    {"sequence draw on a lost connection", failure(ErrorKind::ConnectionLost, Origin::Sequence),
     {Action::ReconnectAndRetry, 0}},
    {"sequence draw refused", failure(ErrorKind::Other, Origin::Sequence), {Action::Throw, 102}},
};

TEST(FailureRule, DecidesEveryCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Decision d = FailureRule::Decide(c.failure);
        EXPECT_EQ(static_cast<int>(d.action), static_cast<int>(c.expected.action));
        EXPECT_EQ(d.code, c.expected.code);
    }
}

TEST(ErrorMap, ClassifiesTheNumbersTheSessionKnows) {
    const std::pair<unsigned int, ErrorKind> numbers[] = {
        {0, ErrorKind::None},           {1217, ErrorKind::RowReferenced},   {1451, ErrorKind::RowReferenced},
        {2006, ErrorKind::ConnectionLost}, {2013, ErrorKind::ConnectionLost}, {2014, ErrorKind::OutOfSync},
        {1047, ErrorKind::NodeUnavailable}, {1180, ErrorKind::NodeUnavailable}, {1317, ErrorKind::Interrupted},
        {1969, ErrorKind::Interrupted}, {1062, ErrorKind::Other},           {1452, ErrorKind::Other},
        {1213, ErrorKind::TransactionRolledBack}, {1205, ErrorKind::Other}, {1153, ErrorKind::ConnectionLost},
    };
    for (const auto& [number, kind] : numbers) {
        SCOPED_TRACE(number);
        EXPECT_EQ(static_cast<int>(ErrorMap::Classify(number)), static_cast<int>(kind));
    }
}

}  // namespace
