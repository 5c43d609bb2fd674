/* The install helper's interface: what a package's install step calls once the program's
   files are in place. Plain C, so that any installer can load the library by name and
   find these two functions; nothing else of the library is visible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results. A failure names the first step that could not be finished; what came before
   it stays done, what comes after it is left as it was. */
enum {
  kLodrelOk = 0,
  kLodrelNoFolder = -1,           /* no folder given, or it is not an existing folder */
  kLodrelCatalogNotSwapped = -2,  /* the shipped catalog could not take the old one's place */
  kLodrelDatabaseLocked = -3,     /* a database is in use, by a running program most likely */
  kLodrelDatabaseReadOnly = -4,   /* a database is marked read-only */
  kLodrelDatabaseFailed = -5,     /* a database could not be opened, compacted or replaced */
  kLodrelLinkRefused = -6,        /* a symbolic link where the walk would have to follow it */
  kLodrelFolderUnreadable = -7,   /* a folder of the tree could not be listed or entered */
  kLodrelNotSupported = -8,       /* the step does not exist in this installation */
  kLodrelInternalError = -9       /* an unexpected failure inside the library */
};

/* Finishes the databases of a data folder (a path in the file system's encoding): the
   shipped "OvantCatalog1.mdb" replaces "OvantCatalog.mdb", then every user's history
   database gets its indexes and every local database file of the folder and its
   sub-folders is compacted. A failed catalog swap does not stop the walk; a database that
   cannot be finished stops it. Symbolic links are never followed. */
int32_t FinalizeInstall(const char *dataFolder);

/* The forum subscriptions are kept by the service for each user; an installation holds
   only a mirror that the next sign-in fetches again (and removing it would lose changes
   not yet sent). Nothing is removed, and the result says so: always kLodrelNotSupported. */
int32_t RemoveForumSubscribeForAllUsers(void);

#ifdef __cplusplus
}
#endif
