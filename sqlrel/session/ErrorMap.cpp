#include "sqlrel/session/ErrorMap.h"

#include <errmsg.h>

namespace ErrorMap {

ErrorKind Classify(unsigned int number) {
    switch (number) {
        case 0:
            return ErrorKind::None;
        case 1217:  // ER_ROW_IS_REFERENCED, older servers
        case 1451:  // ER_ROW_IS_REFERENCED_2
            return ErrorKind::RowReferenced;
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        // On a connection already made, a TLS error means its stream is broken: a TLS
        // connection that is cut reports this instead of CR_SERVER_LOST.
        case CR_SSL_CONNECTION_ERROR:
        // ER_NET_PACKET_TOO_LARGE: the server refuses a request beyond max_allowed_packet and
        // closes the connection.
        case 1153:
            return ErrorKind::ConnectionLost;
        case 1047:  // ER_UNKNOWN_COM_ERROR: a cluster node not ready for statements
        case 1180:  // ER_ERROR_DURING_COMMIT: a node cut off from the primary component
            return ErrorKind::NodeUnavailable;
        case CR_COMMANDS_OUT_OF_SYNC:
            return ErrorKind::OutOfSync;
        case 1317:  // ER_QUERY_INTERRUPTED: KILL QUERY
        case 1969:  // ER_STATEMENT_TIMEOUT: max_statement_time
        case 3024:  // ER_QUERY_TIMEOUT
            return ErrorKind::Interrupted;
        case 1213:  // ER_LOCK_DEADLOCK
            return ErrorKind::TransactionRolledBack;
        default:
            return ErrorKind::Other;
    }
}

}  // namespace ErrorMap
