#!/bin/sh
# The proxy's health check of one cluster node (arguments: proxy address, proxy port, node
# address, node port). A node serves only when it is synced, ready and in the primary
# component; a node that is joining, donating or cut off fails the check.
status=$(mariadb --no-defaults --protocol=tcp -h "$3" -P "$4" -u sqlrel_monitor --connect-timeout=5 -N -B \
    -e "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_local_state', 'wsrep_ready', 'wsrep_cluster_status')" \
    2>/dev/null) || exit 1
echo "$status" | grep -q '^wsrep_local_state[[:space:]]4$' || exit 1
echo "$status" | grep -q '^wsrep_ready[[:space:]]ON$' || exit 1
echo "$status" | grep -q '^wsrep_cluster_status[[:space:]]Primary$' || exit 1
exit 0
