// sqlrel-gen: prints a C++ record class for a table, read from the server's information_schema.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tools/sqlrel-gen/CommandLine.h"
#include "tools/sqlrel-gen/RecordClassGenerator.h"
#include "tools/sqlrel-gen/SchemaReader.h"
#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"

namespace {

// An error text on one or more lines, without the line break the library's texts end in.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

int Fail(const std::string& message) {
    std::cerr << "sqlrel-gen: " << Trimmed(message) << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sqlrelgen;
    CommandLine cl;
    std::string error;
    if (!cl.Parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
        std::cerr << "sqlrel-gen: " << error << "\n\n" << CommandLine::Usage();
        return 2;
    }
    if (cl.help) {
        std::cout << CommandLine::Usage();
        return 0;
    }

    std::string text;
    try {
        std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(cl.connection));
        // Only the main connection is needed.
        parameters["EmulateSequences"] = "no";
        const std::string database = parameters["Database"];
        ASSession session(parameters, cl.debugLevel, false);
        TableDescription table = SchemaReader(session).Read(database, cl.table);
        text = RecordClassGenerator(cl.options).Generate(table);
    } catch (const GeneratorError& e) {
        std::string message = "cannot generate a class for the table `" + cl.table + "`:";
        for (const std::string& p : e.Problems()) message += "\n  " + p;
        return Fail(message);
    } catch (const TableNotFound& e) {
        return Fail(e.what());
    } catch (const AException& e) {
        return Fail(std::string("cannot read the table from the server: ") + e.what());
    } catch (const std::exception& e) {
        return Fail(e.what());
    }

    if (cl.output.empty()) {
        std::cout << text;
        std::cout.flush();
        if (!std::cout) return Fail("cannot write to standard output");
        return 0;
    }
    // The file is written only once the whole class is there.
    std::ofstream file(cl.output, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::remove(cl.output.c_str());
        return Fail("cannot write " + cl.output);
    }
    return 0;
}
