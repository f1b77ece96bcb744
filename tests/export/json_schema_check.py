"""Checks a JSON file against a JSON Schema (draft 2020-12): exit 0 when it is valid, 1 with the
first error when it is not, 77 when the jsonschema module (Debian: python3-jsonschema) is
missing, so that the caller can skip rather than fail.

    json_schema_check.py SCHEMA FILE
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("the jsonschema module is missing (apt-get install python3-jsonschema)")
    sys.exit(77)


def main(schema_path, document_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    # Strict: bytes that are not UTF-8 fail here, before the schema is asked.
    with open(document_path, encoding="utf-8", errors="strict") as f:
        document = json.load(f)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document),
                    key=lambda e: list(e.absolute_path))
    for error in errors[:5]:
        print("/".join(str(p) for p in error.absolute_path) + ": " + error.message)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
