"""The benchmark's parts, in the order a full run takes them: the driver
runs them, the report joins several drivers' figures of each."""

PARTS = (
    "tree",
    "restore_shapes",
    "memory",
    "search",
    "associate",
    "backups",
    "delete_notes",
    "classes",
    "json",
    "wow64",
)
