#ifndef SQLREL_SQLREL_H
#define SQLREL_SQLREL_H

// Umbrella header: every public header of the library.

#include "basert/AException.h"
#include "basert/Blob.h"
#include "basert/Double.h"
#include "basert/Guid.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"

#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "sqlrel/types/TypeCodes.h"

#include "sqlrel/schema/ASAllocator.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/schema/ASSimpleAttribute.h"

#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/expr/Literal.h"

#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/query/ASProject.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/query/UU.h"

#include "sqlrel/cache/ASCache.h"
#include "sqlrel/cache/ASInsertableCache.h"
#include "sqlrel/cache/ASSimpleCache.h"
#include "sqlrel/cache/ASUpdatableCache.h"

#include "sqlrel/session/ASSequence.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ASTransaction.h"

#include "sqlrel/legacy/Rdbms.h"
#include "sqlrel/legacy/old_cursor.h"
#include "sqlrel/legacy/old_filter.h"

#endif
